#pragma once

// The plug-in's only way to call the browser: each NPN_* function forwards its arguments
// to the same-named entry of NPNFuncs and returns that entry's answer. Where the browser's
// minor version is too old for an entry, the wrapper answers without calling (8, or -1
// for NPN_Write). An entry the browser did not provide answers as a failure: 3 for
// NPError results, false, null, -1 for NPN_Write, 0 otherwise. Main thread only.

#include <cstdint>

#include "platform/npapi/NPFunctions.h"

NPError NPN_GetURL(NPP instance, const char* url, const char* window);
NPError NPN_PostURL(NPP instance, const char* url, const char* window, uint32_t len,
                    const char* buf, NPBool file);
NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList);
void NPN_Status(NPP instance, const char* message);
const char* NPN_UserAgent(NPP instance);
void* NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void* ptr);
uint32_t NPN_MemFlush(uint32_t size);
void NPN_ReloadPlugins(NPBool reloadPages);
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value);
NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value);
void NPN_InvalidateRect(NPP instance, NPRect* rect);
void NPN_InvalidateRegion(NPP instance, NPRegion region);
void NPN_ForceRedraw(NPP instance);

// Minor version 9 and later.
NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData);
NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target, uint32_t len,
                          const char* buf, NPBool file, void* notifyData);
// Minor version 8 and later.
NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* target, NPStream** stream);
NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer);

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name);
// The integer form (the browser's `getintidentifier`).
NPIdentifier NPN_GetStringIdentifier(int32_t intid);
void NPN_GetStringIdentifiers(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers);
bool NPN_IdentifierIsString(NPIdentifier identifier);
// The name as a NUL-terminated copy the caller frees with NPN_MemFree; null for none.
NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier);
int32_t NPN_IntFromIdentifier(NPIdentifier identifier);

NPObject* NPN_CreateObject(NPP npp, NPClass* aClass);
NPObject* NPN_RetainObject(NPObject* obj);
void NPN_ReleaseObject(NPObject* obj);
bool NPN_Invoke(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args,
                uint32_t argCount, NPVariant* result);
bool NPN_InvokeDefault(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount,
                       NPVariant* result);
bool NPN_Evaluate(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
bool NPN_GetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result);
bool NPN_SetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value);
bool NPN_RemoveProperty(NPP npp, NPObject* obj, NPIdentifier propertyName);
bool NPN_HasProperty(NPP npp, NPObject* obj, NPIdentifier propertyName);
bool NPN_HasMethod(NPP npp, NPObject* obj, NPIdentifier methodName);
void NPN_ReleaseVariantValue(NPVariant* variant);
void NPN_SetException(NPObject* obj, const NPUTF8* message);

// Calls nothing: the plug-in's interface version (0.25) and the browser's, from the high
// and low byte of NPNFuncs.version. Null out-parameters are skipped.
void NPN_Version(int* pluginMajor, int* pluginMinor, int* netscapeMajor, int* netscapeMinor);
