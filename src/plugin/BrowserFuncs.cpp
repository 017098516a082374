/*
 * Every browser service goes through a plain function that reads the matching entry from NPNFuncs,
 * the plug-in's copy of the browser table, and calls it only when it is non-null. An entry the
 * browser left out therefore yields a fixed failure value instead of a call through null. Forward
 * hands back the entry's result or the given absence value; ForwardVoid does nothing when the
 * entry is missing. The stream and notify calls first check the browser's minor version, read from
 * the low byte of NPNFuncs.version.
 */
#include "plugin/BrowserFuncs.h"

#include "plugin/NPEngine.h"

namespace {

// The plug-in speaks NPAPI 0.25.
constexpr int kPluginMajorVersion = 0;
constexpr int kPluginMinorVersion = 25;

// The low byte is the minor version: 0x0013 gives 19, which passes both the 8 and the 9 checks
// below, while 0x0007 gives 7 and every stream call is refused.
int BrowserMinorVersion() { return NPNFuncs.version & 0xFF; }

// Calls the entry when the browser provided it, else answers `absent`.
template <typename Fn, typename R, typename... Args>
R Forward(Fn NPNetscapeFuncs::*entry, R absent, Args... args) {
    const Fn fn = NPNFuncs.*entry;
    // R is deduced from `absent`, not from the entry, so callers type the absence value as the
    // entry returns it (static_cast<...>(nullptr), int32_t{-1}, uint32_t{0}); a bare nullptr would
    // make R std::nullptr_t, which the entry's pointer result cannot become.
    return fn ? fn(args...) : absent;
}

template <typename Fn, typename... Args>
void ForwardVoid(Fn NPNetscapeFuncs::*entry, Args... args) {
    // A missing void entry is skipped silently, and the caller gets no sign that nothing happened.
    if (const Fn fn = NPNFuncs.*entry) fn(args...);
}

// Every NPError wrapper answers this for a missing entry, the same code NP_Initialize returns for
// an unusable table.
constexpr NPError kAbsent = NPERR_INVALID_FUNCTABLE_ERROR;

}  // namespace

NPError NPN_GetURL(NPP instance, const char* url, const char* window) {
    return Forward(&NPNetscapeFuncs::geturl, kAbsent, instance, url, window);
}

NPError NPN_PostURL(NPP instance, const char* url, const char* window, uint32_t len,
                    const char* buf, NPBool file) {
    return Forward(&NPNetscapeFuncs::posturl, kAbsent, instance, url, window, len, buf, file);
}

NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList) {
    return Forward(&NPNetscapeFuncs::requestread, kAbsent, stream, rangeList);
}

void NPN_Status(NPP instance, const char* message) {
    ForwardVoid(&NPNetscapeFuncs::status, instance, message);
}

const char* NPN_UserAgent(NPP instance) {
    return Forward(&NPNetscapeFuncs::uagent, static_cast<const char*>(nullptr), instance);
}

// Null both when the entry is missing and when the browser cannot allocate; the caller cannot tell
// the two apart.
void* NPN_MemAlloc(uint32_t size) {
    return Forward(&NPNetscapeFuncs::memalloc, static_cast<void*>(nullptr), size);
}

// With no memfree entry the block stays allocated.
void NPN_MemFree(void* ptr) { ForwardVoid(&NPNetscapeFuncs::memfree, ptr); }

uint32_t NPN_MemFlush(uint32_t size) {
    return Forward(&NPNetscapeFuncs::memflush, uint32_t{0}, size);
}

void NPN_ReloadPlugins(NPBool reloadPages) {
    ForwardVoid(&NPNetscapeFuncs::reloadplugins, reloadPages);
}

NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value) {
    return Forward(&NPNetscapeFuncs::getvalue, kAbsent, instance, variable, value);
}

NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value) {
    return Forward(&NPNetscapeFuncs::setvalue, kAbsent, instance, variable, value);
}

void NPN_InvalidateRect(NPP instance, NPRect* rect) {
    ForwardVoid(&NPNetscapeFuncs::invalidaterect, instance, rect);
}

void NPN_InvalidateRegion(NPP instance, NPRegion region) {
    ForwardVoid(&NPNetscapeFuncs::invalidateregion, instance, region);
}

void NPN_ForceRedraw(NPP instance) { ForwardVoid(&NPNetscapeFuncs::forceredraw, instance); }

NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData) {
    // The version check comes before the entry check: a browser whose minor version is below 9
    // gets NPERR_INCOMPATIBLE_VERSION_ERROR even when it did fill geturlnotify.
    if (BrowserMinorVersion() < 9) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return Forward(&NPNetscapeFuncs::geturlnotify, kAbsent, instance, url, target, notifyData);
}

NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target, uint32_t len,
                          const char* buf, NPBool file, void* notifyData) {
    if (BrowserMinorVersion() < 9) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return Forward(&NPNetscapeFuncs::posturlnotify, kAbsent, instance, url, target, len, buf, file,
                   notifyData);
}

NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* target, NPStream** stream) {
    // Creating a stream, and the two calls after it, need minor version 8 or later.
    if (BrowserMinorVersion() < 8) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return Forward(&NPNetscapeFuncs::newstream, kAbsent, instance, type, target, stream);
}

NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    if (BrowserMinorVersion() < 8) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return Forward(&NPNetscapeFuncs::destroystream, kAbsent, instance, stream, reason);
}

int32_t NPN_Write(NPP instance, NPStream* stream, int32_t len, void* buffer) {
    // -1 both here and for a missing entry; otherwise the count is whatever the browser reports.
    if (BrowserMinorVersion() < 8) return -1;
    return Forward(&NPNetscapeFuncs::write, int32_t{-1}, instance, stream, len, buffer);
}

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name) {
    return Forward(&NPNetscapeFuncs::getstringidentifier, NPIdentifier{}, name);
}

NPIdentifier NPN_GetStringIdentifier(int32_t intid) {
    return Forward(&NPNetscapeFuncs::getintidentifier, NPIdentifier{}, intid);
}

void NPN_GetStringIdentifiers(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers) {
    // With no entry, the caller's `identifiers` array keeps whatever it held before.
    ForwardVoid(&NPNetscapeFuncs::getstringidentifiers, names, nameCount, identifiers);
}

bool NPN_IdentifierIsString(NPIdentifier identifier) {
    return Forward(&NPNetscapeFuncs::identifierisstring, false, identifier);
}

NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier) {
    return Forward(&NPNetscapeFuncs::utf8fromidentifier, static_cast<NPUTF8*>(nullptr), identifier);
}

int32_t NPN_IntFromIdentifier(NPIdentifier identifier) {
    return Forward(&NPNetscapeFuncs::intfromidentifier, int32_t{0}, identifier);
}

NPObject* NPN_CreateObject(NPP npp, NPClass* aClass) {
    return Forward(&NPNetscapeFuncs::createobject, static_cast<NPObject*>(nullptr), npp, aClass);
}

NPObject* NPN_RetainObject(NPObject* obj) {
    // With no retainobject entry the result is null rather than `obj`, and no reference is taken.
    return Forward(&NPNetscapeFuncs::retainobject, static_cast<NPObject*>(nullptr), obj);
}

// With no releaseobject entry the reference is never dropped, so the browser never deallocates the
// object.
void NPN_ReleaseObject(NPObject* obj) { ForwardVoid(&NPNetscapeFuncs::releaseobject, obj); }

bool NPN_Invoke(NPP npp, NPObject* obj, NPIdentifier methodName, const NPVariant* args,
                uint32_t argCount, NPVariant* result) {
    return Forward(&NPNetscapeFuncs::invoke, false, npp, obj, methodName, args, argCount, result);
}

bool NPN_InvokeDefault(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount,
                       NPVariant* result) {
    return Forward(&NPNetscapeFuncs::invokeDefault, false, npp, obj, args, argCount, result);
}

bool NPN_Evaluate(NPP npp, NPObject* obj, NPString* script, NPVariant* result) {
    return Forward(&NPNetscapeFuncs::evaluate, false, npp, obj, script, result);
}

bool NPN_GetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName, NPVariant* result) {
    return Forward(&NPNetscapeFuncs::getproperty, false, npp, obj, propertyName, result);
}

bool NPN_SetProperty(NPP npp, NPObject* obj, NPIdentifier propertyName, const NPVariant* value) {
    return Forward(&NPNetscapeFuncs::setproperty, false, npp, obj, propertyName, value);
}

bool NPN_RemoveProperty(NPP npp, NPObject* obj, NPIdentifier propertyName) {
    return Forward(&NPNetscapeFuncs::removeproperty, false, npp, obj, propertyName);
}

bool NPN_HasProperty(NPP npp, NPObject* obj, NPIdentifier propertyName) {
    return Forward(&NPNetscapeFuncs::hasproperty, false, npp, obj, propertyName);
}

bool NPN_HasMethod(NPP npp, NPObject* obj, NPIdentifier methodName) {
    return Forward(&NPNetscapeFuncs::hasmethod, false, npp, obj, methodName);
}

void NPN_ReleaseVariantValue(NPVariant* variant) {
    // With no releasevariantvalue entry, a string or object held by the variant is kept.
    ForwardVoid(&NPNetscapeFuncs::releasevariantvalue, variant);
}

void NPN_SetException(NPObject* obj, const NPUTF8* message) {
    ForwardVoid(&NPNetscapeFuncs::setexception, obj, message);
}

void NPN_Version(int* pluginMajor, int* pluginMinor, int* netscapeMajor, int* netscapeMinor) {
    // Reads no table entry, so it answers even before NPEngine exists; the browser's numbers are
    // then 0, since NPNFuncs starts zero-filled.
    if (pluginMajor) *pluginMajor = kPluginMajorVersion;
    if (pluginMinor) *pluginMinor = kPluginMinorVersion;
    // The high byte is the major version, which NPEngine accepts only as 0; 0x001B gives major 0,
    // minor 27.
    if (netscapeMajor) *netscapeMajor = NPNFuncs.version >> 8;
    if (netscapeMinor) *netscapeMinor = BrowserMinorVersion();
}
