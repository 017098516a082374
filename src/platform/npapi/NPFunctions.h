/*
 * Declares, as plain function-pointer types, every call that a browser host and an NPAPI plug-in
 * make into each other, grouped in two tables of those pointers, plus the module entry points a
 * host resolves by name. NP_InitializeFn receives both tables: NPNetscapeFuncs carries the
 * browser's functions in, and the plug-in writes its own into NPPluginFuncs. Each side learns how
 * much of the other's table exists from its leading `size`, so a field lying past `size` bytes was
 * never filled by that side. The static_asserts pin field offsets, so adding, removing or
 * reordering a field fails to compile instead of shifting every later pointer.
 */
#pragma once

// The two NPAPI function tables and the module's entry points, declared by us from the
// publicly documented ABI on x86-64 Linux. The browser's table is declared up to
// `unfocusinstance` (440 bytes), the plug-in's up to `setvalue`.

#include <cstddef>
#include <cstdint>

#include "platform/npapi/NPRuntime.h"
#include "platform/npapi/NPTypes.h"

// Browser side (NPN_*).
using NPN_GetURLFn = NPError (*)(NPP instance, const char* url, const char* window);
using NPN_PostURLFn = NPError (*)(NPP instance, const char* url, const char* window, uint32_t len,
                                  const char* buf, NPBool file);
using NPN_RequestReadFn = NPError (*)(NPStream* stream, NPByteRange* rangeList);
using NPN_NewStreamFn = NPError (*)(NPP instance, NPMIMEType type, const char* window,
                                    NPStream** stream);
using NPN_WriteFn = int32_t (*)(NPP instance, NPStream* stream, int32_t len, void* buffer);
using NPN_DestroyStreamFn = NPError (*)(NPP instance, NPStream* stream, NPReason reason);
using NPN_StatusFn = void (*)(NPP instance, const char* message);
using NPN_UserAgentFn = const char* (*)(NPP instance);
using NPN_MemAllocFn = void* (*)(uint32_t size);
using NPN_MemFreeFn = void (*)(void* ptr);
using NPN_MemFlushFn = uint32_t (*)(uint32_t size);
using NPN_ReloadPluginsFn = void (*)(NPBool reloadPages);
using NPN_GetJavaEnvFn = void* (*)();
using NPN_GetJavaPeerFn = void* (*)(NPP instance);
using NPN_GetURLNotifyFn = NPError (*)(NPP instance, const char* url, const char* target,
                                       void* notifyData);
using NPN_PostURLNotifyFn = NPError (*)(NPP instance, const char* url, const char* target,
                                        uint32_t len, const char* buf, NPBool file,
                                        void* notifyData);
using NPN_GetValueFn = NPError (*)(NPP instance, NPNVariable variable, void* value);
using NPN_SetValueFn = NPError (*)(NPP instance, NPPVariable variable, void* value);
using NPN_InvalidateRectFn = void (*)(NPP instance, NPRect* rect);
using NPN_InvalidateRegionFn = void (*)(NPP instance, NPRegion region);
using NPN_ForceRedrawFn = void (*)(NPP instance);
using NPN_GetStringIdentifierFn = NPIdentifier (*)(const NPUTF8* name);
using NPN_GetStringIdentifiersFn = void (*)(const NPUTF8** names, int32_t nameCount,
                                            NPIdentifier* identifiers);
using NPN_GetIntIdentifierFn = NPIdentifier (*)(int32_t intid);
using NPN_IdentifierIsStringFn = bool (*)(NPIdentifier identifier);
using NPN_UTF8FromIdentifierFn = NPUTF8* (*)(NPIdentifier identifier);
using NPN_IntFromIdentifierFn = int32_t (*)(NPIdentifier identifier);
using NPN_CreateObjectFn = NPObject* (*)(NPP npp, NPClass* aClass);
using NPN_RetainObjectFn = NPObject* (*)(NPObject* obj);
using NPN_ReleaseObjectFn = void (*)(NPObject* obj);
using NPN_InvokeFn = bool (*)(NPP npp, NPObject* obj, NPIdentifier methodName,
                              const NPVariant* args, uint32_t argCount, NPVariant* result);
using NPN_InvokeDefaultFn = bool (*)(NPP npp, NPObject* obj, const NPVariant* args,
                                     uint32_t argCount, NPVariant* result);
using NPN_EvaluateFn = bool (*)(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
using NPN_GetPropertyFn = bool (*)(NPP npp, NPObject* obj, NPIdentifier propertyName,
                                   NPVariant* result);
using NPN_SetPropertyFn = bool (*)(NPP npp, NPObject* obj, NPIdentifier propertyName,
                                   const NPVariant* value);
using NPN_RemovePropertyFn = bool (*)(NPP npp, NPObject* obj, NPIdentifier propertyName);
using NPN_HasPropertyFn = bool (*)(NPP npp, NPObject* obj, NPIdentifier propertyName);
using NPN_HasMethodFn = bool (*)(NPP npp, NPObject* obj, NPIdentifier propertyName);
using NPN_ReleaseVariantValueFn = void (*)(NPVariant* variant);
using NPN_SetExceptionFn = void (*)(NPObject* obj, const NPUTF8* message);
using NPN_PushPopupsEnabledStateFn = void (*)(NPP npp, NPBool enabled);
using NPN_PopPopupsEnabledStateFn = void (*)(NPP npp);
using NPN_EnumerateFn = bool (*)(NPP npp, NPObject* obj, NPIdentifier** identifier,
                                 uint32_t* count);
using NPN_PluginThreadAsyncCallFn = void (*)(NPP instance, void (*func)(void*), void* userData);
using NPN_ConstructFn = bool (*)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount,
                                 NPVariant* result);
using NPN_GetValueForURLFn = NPError (*)(NPP npp, NPNURLVariable variable, const char* url,
                                         char** value, uint32_t* len);
using NPN_SetValueForURLFn = NPError (*)(NPP npp, NPNURLVariable variable, const char* url,
                                         const char* value, uint32_t len);
using NPN_GetAuthenticationInfoFn = NPError (*)(NPP npp, const char* protocol, const char* host,
                                                int32_t port, const char* scheme, const char* realm,
                                                char** username, uint32_t* ulen, char** password,
                                                uint32_t* plen);
using NPN_ScheduleTimerFn = uint32_t (*)(NPP instance, uint32_t interval, NPBool repeat,
                                         void (*timerFunc)(NPP npp, uint32_t timerID));
using NPN_UnscheduleTimerFn = void (*)(NPP instance, uint32_t timerID);
using NPN_PopUpContextMenuFn = NPError (*)(NPP instance, NPMenu* menu);
using NPN_ConvertPointFn = NPBool (*)(NPP instance, double sourceX, double sourceY,
                                      NPCoordinateSpace sourceSpace, double* destX, double* destY,
                                      NPCoordinateSpace destSpace);
using NPN_HandleEventFn = NPBool (*)(NPP instance, void* event, NPBool handled);
using NPN_UnfocusInstanceFn = NPBool (*)(NPP instance, NPFocusDirection direction);

// The browser's table. `size` is the byte size the browser filled; `version` holds the
// major version in its high byte and the minor version in its low byte.
struct NPNetscapeFuncs {
    // This is a count of filled bytes, not sizeof: a field whose offset plus 8 exceeds it holds
    // nothing the browser wrote. For example, a 324-byte table holds whole pointers only up to
    // releasevariantvalue, which ends at 320.
    uint16_t size;
    // Example: 0x001B reads as major 0 (version >> 8) and minor 27 (version & 0xFF).
    uint16_t version;
    // Starts at byte 8, not 4: the two 16-bit fields take four bytes, and the pointer's 8-byte
    // alignment pads the other four.
    NPN_GetURLFn geturl;
    NPN_PostURLFn posturl;
    NPN_RequestReadFn requestread;
    NPN_NewStreamFn newstream;
    NPN_WriteFn write;
    NPN_DestroyStreamFn destroystream;
    NPN_StatusFn status;
    NPN_UserAgentFn uagent;
    // Eight pointers precede it after the 8-byte header, so its offset is 8 + 8 × 8 = 72, the
    // value the layout check pins.
    NPN_MemAllocFn memalloc;
    NPN_MemFreeFn memfree;
    NPN_MemFlushFn memflush;
    NPN_ReloadPluginsFn reloadplugins;
    NPN_GetJavaEnvFn getJavaEnv;
    NPN_GetJavaPeerFn getJavaPeer;
    NPN_GetURLNotifyFn geturlnotify;
    NPN_PostURLNotifyFn posturlnotify;
    NPN_GetValueFn getvalue;
    NPN_SetValueFn setvalue;
    NPN_InvalidateRectFn invalidaterect;
    NPN_InvalidateRegionFn invalidateregion;
    NPN_ForceRedrawFn forceredraw;
    // The 22nd pointer, so its offset is 8 + 21 × 8 = 176.
    NPN_GetStringIdentifierFn getstringidentifier;
    NPN_GetStringIdentifiersFn getstringidentifiers;
    NPN_GetIntIdentifierFn getintidentifier;
    NPN_IdentifierIsStringFn identifierisstring;
    NPN_UTF8FromIdentifierFn utf8fromidentifier;
    NPN_IntFromIdentifierFn intfromidentifier;
    // The 28th pointer, so its offset is 8 + 27 × 8 = 224.
    NPN_CreateObjectFn createobject;
    NPN_RetainObjectFn retainobject;
    NPN_ReleaseObjectFn releaseobject;
    NPN_InvokeFn invoke;
    NPN_InvokeDefaultFn invokeDefault;
    NPN_EvaluateFn evaluate;
    NPN_GetPropertyFn getproperty;
    NPN_SetPropertyFn setproperty;
    NPN_RemovePropertyFn removeproperty;
    NPN_HasPropertyFn hasproperty;
    NPN_HasMethodFn hasmethod;
    NPN_ReleaseVariantValueFn releasevariantvalue;
    // Sits at 8 + 39 × 8 = 320 and spans 320 to 328, so a 324-byte table holds only its first four
    // bytes and this pointer cannot be called from such a table.
    NPN_SetExceptionFn setexception;
    NPN_PushPopupsEnabledStateFn pushpopupsenabledstate;
    NPN_PopPopupsEnabledStateFn poppopupsenabledstate;
    NPN_EnumerateFn enumerate;
    NPN_PluginThreadAsyncCallFn pluginthreadasynccall;
    NPN_ConstructFn construct;
    // The 46th pointer, so its offset is 8 + 45 × 8 = 368; the URL-value, authentication, timer,
    // menu, point and focus calls follow it.
    NPN_GetValueForURLFn getvalueforurl;
    NPN_SetValueForURLFn setvalueforurl;
    NPN_GetAuthenticationInfoFn getauthenticationinfo;
    NPN_ScheduleTimerFn scheduletimer;
    NPN_UnscheduleTimerFn unscheduletimer;
    NPN_PopUpContextMenuFn popupcontextmenu;
    NPN_ConvertPointFn convertpoint;
    NPN_HandleEventFn handleevent;
    // The last of 54 pointers, at 8 + 53 × 8 = 432, so the table ends at exactly 440 with no tail
    // padding.
    NPN_UnfocusInstanceFn unfocusinstance;
};

// Plug-in side (NPP_*).
using NPP_NewFn = NPError (*)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc,
                              char* argn[], char* argv[], NPSavedData* saved);
using NPP_DestroyFn = NPError (*)(NPP instance, NPSavedData** save);
using NPP_SetWindowFn = NPError (*)(NPP instance, NPWindow* window);
using NPP_NewStreamFn = NPError (*)(NPP instance, NPMIMEType type, NPStream* stream,
                                    NPBool seekable, uint16_t* stype);
using NPP_DestroyStreamFn = NPError (*)(NPP instance, NPStream* stream, NPReason reason);
using NPP_StreamAsFileFn = void (*)(NPP instance, NPStream* stream, const char* fname);
using NPP_WriteReadyFn = int32_t (*)(NPP instance, NPStream* stream);
using NPP_WriteFn = int32_t (*)(NPP instance, NPStream* stream, int32_t offset, int32_t len,
                                void* buffer);
using NPP_PrintFn = void (*)(NPP instance, NPPrint* platformPrint);
using NPP_HandleEventFn = int16_t (*)(NPP instance, void* event);
using NPP_URLNotifyFn = void (*)(NPP instance, const char* url, NPReason reason, void* notifyData);
using NPP_GetValueFn = NPError (*)(NPP instance, NPPVariable variable, void* value);
using NPP_SetValueFn = NPError (*)(NPP instance, NPNVariable variable, void* value);

// The plug-in's table, filled by the plug-in. The browser sets `size` to what it holds.
struct NPPluginFuncs {
    // Example: with 116, getvalue (104 to 112) lies wholly inside the table while setvalue (112 to
    // 120) does not.
    uint16_t size;
    uint16_t version;
    // The first pointer, at byte 8 after the padded two-field header.
    NPP_NewFn newp;
    NPP_DestroyFn destroy;
    NPP_SetWindowFn setwindow;
    NPP_NewStreamFn newstream;
    NPP_DestroyStreamFn destroystream;
    NPP_StreamAsFileFn asfile;
    NPP_WriteReadyFn writeready;
    NPP_WriteFn write;
    NPP_PrintFn print;
    NPP_HandleEventFn event;
    NPP_URLNotifyFn urlnotify;
    // A bare data pointer taking one 8-byte slot; removing or resizing it would move getvalue and
    // setvalue off 104 and 112.
    void* javaClass;
    NPP_GetValueFn getvalue;
    // Ends at 120, which equals sizeof(NPPluginFuncs), so only a table at least 120 bytes long
    // holds this pointer whole.
    NPP_SetValueFn setvalue;
};

// Module entry points as a Linux host resolves them with dlsym.
using NP_InitializeFn = NPError (*)(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
using NP_GetEntryPointsFn = NPError (*)(NPPluginFuncs* pluginFuncs);
using NP_ShutdownFn = NPError (*)();
using NP_GetMIMEDescriptionFn = const char* (*)();
using NP_GetValueFn = NPError (*)(void* future, NPPVariable variable, void* value);

// The browser table must reach into `setexception` (324 bytes); everything up to and
// including `unfocusinstance` is 440 bytes.
static_assert(offsetof(NPNetscapeFuncs, geturl) == 8, "NPNetscapeFuncs header");
static_assert(offsetof(NPNetscapeFuncs, memalloc) == 72, "NPNetscapeFuncs layout");
static_assert(offsetof(NPNetscapeFuncs, getstringidentifier) == 176, "NPNetscapeFuncs layout");
static_assert(offsetof(NPNetscapeFuncs, createobject) == 224, "NPNetscapeFuncs layout");
// Holds only while setexception spans 320 to 328; any field added before it or removed ahead of it
// breaks one side of the test.
static_assert(offsetof(NPNetscapeFuncs, setexception) < 324 &&
                  offsetof(NPNetscapeFuncs, setexception) + sizeof(void*) > 324,
              "a 324-byte table reaches into setexception");
static_assert(offsetof(NPNetscapeFuncs, getvalueforurl) == 368, "NPNetscapeFuncs layout");
// The two conditions together mean that nothing follows unfocusinstance and that no padding trails
// it.
static_assert(offsetof(NPNetscapeFuncs, unfocusinstance) + sizeof(void*) == 440 &&
                  sizeof(NPNetscapeFuncs) == 440,
              "the table up to unfocusinstance is 440 bytes");

// A 116-byte plug-in table holds everything up to `getvalue` and reaches into `setvalue`.
static_assert(offsetof(NPPluginFuncs, newp) == 8, "NPPluginFuncs header");
// The eleventh pointer: 8 + 10 × 8 = 88.
static_assert(offsetof(NPPluginFuncs, urlnotify) == 88, "NPPluginFuncs layout");
static_assert(offsetof(NPPluginFuncs, javaClass) == 96, "NPPluginFuncs layout");
static_assert(offsetof(NPPluginFuncs, getvalue) + sizeof(void*) == 112, "NPPluginFuncs layout");
// setvalue spans 112 to 120, straddling byte 116, in the same way setexception straddles 324 in
// the browser table.
static_assert(offsetof(NPPluginFuncs, setvalue) < 116 &&
                  offsetof(NPPluginFuncs, setvalue) + sizeof(void*) > 116,
              "a 116-byte table reaches into setvalue");
static_assert(sizeof(NPPluginFuncs) == 120, "NPPluginFuncs layout");
