/*
 * Supplies the browser-side NPAPI function table for a host that has no network, streams, drawing
 * or page script. A single process-wide State holds the interned identifiers, a registry of live
 * plug-in objects tagged with creation serials, the pending script exception and a log of faults.
 * Identifier and object calls check that registry before doing anything: unknown identifiers and
 * retains or releases of objects that are not alive are logged as faults rather than dereferenced,
 * and object calls are dispatched to the object's NPClass callbacks only when they exist. Other
 * code reads that state back through LiveObjects, Faults and TakeException.
 */
#include "host/BrowserTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "host/PageWindow.h"

namespace host {

namespace {

// An NPIdentifier handed to a plug-in is a pointer to one of these; isString selects whether name
// or number holds the value.
struct Identifier {
    bool isString;
    std::string name;
    int32_t number;
};

// strings and numbers own the identifiers and intern them by value; known lets Find validate a
// pointer without dereferencing it; nextSerial starts at 1 and grows with each CreateObject call.
struct State {
    std::map<std::string, std::unique_ptr<Identifier>> strings;
    std::map<int32_t, std::unique_ptr<Identifier>> numbers;
    std::unordered_set<const Identifier*> known;
    std::unordered_map<NPObject*, uint64_t> objects;  // live object → serial
    uint64_t nextSerial = 1;
    std::optional<std::string> exception;
    std::vector<std::string> faults;
};

// Built on first use and shared by every function here.
State& S() {
    static State state;
    return state;
}

// The message and pointer are formatted into 160 bytes, and snprintf truncates anything longer.
void Fault(const char* what, const void* where) {
    char text[160];
    snprintf(text, sizeof(text), "%s %p", what, where);
    S().faults.emplace_back(text);
}

// Only pointers issued by StringIdentifier or IntIdentifier and not yet cleared by
// ReleaseIdentifiers pass; any other pointer logs a fault and yields nullptr.
const Identifier* Find(NPIdentifier identifier) {
    const auto* id = static_cast<const Identifier*>(identifier);
    if (S().known.count(id)) return id;
    Fault("unknown NPIdentifier", identifier);
    return nullptr;
}

// A null pointer, or one never registered or already fully released, is not alive.
bool IsLive(NPObject* object) { return object && S().objects.count(object); }

// The browser's copy of a name, freed by the plug-in with NPN_MemFree.
NPUTF8* UTF8FromIdentifier(NPIdentifier identifier) {
    const Identifier* id = Find(identifier);
    if (!id || !id->isString) return nullptr;
    // The copy includes the terminator and comes from MemAlloc, so the plug-in's NPN_MemFree
    // matches it.
    auto* copy = static_cast<NPUTF8*>(MemAlloc(static_cast<uint32_t>(id->name.size() + 1)));
    if (copy) memcpy(copy, id->name.c_str(), id->name.size() + 1);
    return copy;
}

int32_t IntFromIdentifier(NPIdentifier identifier) {
    const Identifier* id = Find(identifier);
    // Returns INT32_MIN for string identifiers and for unknown pointers.
    return id && !id->isString ? id->number : INT32_MIN;
}

bool IdentifierIsString(NPIdentifier identifier) {
    const Identifier* id = Find(identifier);
    return id && id->isString;
}

NPIdentifier GetStringIdentifier(const NPUTF8* name) {
    // A null name yields a null identifier instead of interning anything.
    return name ? StringIdentifier(name) : nullptr;
}

void GetStringIdentifiers(const NPUTF8** names, int32_t count, NPIdentifier* identifiers) {
    // Each slot is filled independently, so a null name gives a null entry while the others are
    // still interned.
    for (int32_t i = 0; i < count; ++i) identifiers[i] = GetStringIdentifier(names[i]);
}

NPIdentifier GetIntIdentifier(int32_t number) { return IntIdentifier(number); }

// The object is ignored, and a later message overwrites an earlier one; a null message is stored
// as an empty string so that an exception is still pending.
void SetException(NPObject*, const NPUTF8* message) { S().exception = message ? message : ""; }

NPError GetValue(NPP npp, NPNVariable variable, void* value) {
    // Checked first because every case below writes through value.
    if (!value) return NPERR_INVALID_PARAM;
    switch (variable) {
        case NPNVWindowNPObject: {
            // On failure the null result is still written before the out-of-memory error is
            // returned.
            NPObject* window = NewWindowObject(npp);
            *static_cast<NPObject**>(value) = window;
            return window ? NPERR_NO_ERROR : NPERR_OUT_OF_MEMORY_ERROR;
        }
        // Reports support for script and windowless mode.
        case NPNVjavascriptEnabledBool:
        case NPNVSupportsWindowless:
            *static_cast<NPBool*>(value) = true;
            return NPERR_NO_ERROR;
        // Reports no ASD, offline, XEmbed or private mode.
        case NPNVasdEnabledBool:
        case NPNVisOfflineBool:
        case NPNVSupportsXEmbedBool:
        case NPNVprivateModeBool:
            *static_cast<NPBool*>(value) = false;
            return NPERR_NO_ERROR;
        default:
            return NPERR_GENERIC_ERROR;
    }
}

// Accepts these three plug-in settings without recording them; every other variable is refused.
NPError SetValue(NPP, NPPVariable variable, void*) {
    switch (variable) {
        case NPPVpluginWindowBool:
        case NPPVpluginTransparentBool:
        case NPPVpluginKeepLibraryInMemory:
            return NPERR_NO_ERROR;
        default:
            return NPERR_GENERIC_ERROR;
    }
}

const char* UserAgent(NPP) { return "quorvex-host/1.0 (NPAPI 0.27)"; }

// The host has no network, streams, drawing or page script to evaluate.
NPError GetURL(NPP, const char*, const char*) { return NPERR_GENERIC_ERROR; }
NPError PostURL(NPP, const char*, const char*, uint32_t, const char*, NPBool) {
    return NPERR_GENERIC_ERROR;
}
NPError RequestRead(NPStream*, NPByteRange*) { return NPERR_GENERIC_ERROR; }
NPError NewStream(NPP, NPMIMEType, const char*, NPStream**) { return NPERR_GENERIC_ERROR; }
// Returns -1 to signal that no bytes were consumed.
int32_t Write(NPP, NPStream*, int32_t, void*) { return -1; }
NPError DestroyStream(NPP, NPStream*, NPReason) { return NPERR_GENERIC_ERROR; }
NPError GetURLNotify(NPP, const char*, const char*, void*) { return NPERR_GENERIC_ERROR; }
NPError PostURLNotify(NPP, const char*, const char*, uint32_t, const char*, NPBool, void*) {
    return NPERR_GENERIC_ERROR;
}
void Status(NPP, const char*) {}
uint32_t MemFlush(uint32_t) { return 0; }
void ReloadPlugins(NPBool) {}
void InvalidateRect(NPP, NPRect*) {}
void InvalidateRegion(NPP, NPRegion) {}
void ForceRedraw(NPP) {}
// Returns false without writing result.
bool Evaluate(NPP, NPObject*, NPString*, NPVariant*) { return false; }
void PushPopupsEnabledState(NPP, NPBool) {}
void PopPopupsEnabledState(NPP) {}
NPError GetValueForURL(NPP, NPNURLVariable, const char*, char**, uint32_t*) {
    return NPERR_GENERIC_ERROR;
}
NPError SetValueForURL(NPP, NPNURLVariable, const char*, const char*, uint32_t) {
    return NPERR_GENERIC_ERROR;
}

bool Construct(NPP, NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result) {
    // result is set to void first, so callers see a defined value on every false return.
    VoidToNPVariant(*result);
    if (!IsLive(object) || !object->_class) return false;
    const NPClass* c = object->_class;
    // The construct member exists only from this struct version onward, so older classes are
    // refused before the field is read.
    if (c->structVersion < NP_CLASS_STRUCT_VERSION_CTOR || !c->construct) return false;
    return c->construct(object, args, count, result);
}

}  // namespace

NPNetscapeFuncs BrowserFuncs() {
    // Value-initialised, so any entry not set below is null; size and version let the plug-in
    // check which entries it may use.
    NPNetscapeFuncs f{};
    f.size = sizeof(NPNetscapeFuncs);
    f.version = kBrowserVersion;
    f.geturl = &GetURL;
    f.posturl = &PostURL;
    f.requestread = &RequestRead;
    f.newstream = &NewStream;
    f.write = &Write;
    f.destroystream = &DestroyStream;
    f.status = &Status;
    f.uagent = &UserAgent;
    f.memalloc = &MemAlloc;
    f.memfree = &MemFree;
    f.memflush = &MemFlush;
    f.reloadplugins = &ReloadPlugins;
    f.geturlnotify = &GetURLNotify;
    f.posturlnotify = &PostURLNotify;
    f.getvalue = &GetValue;
    f.setvalue = &SetValue;
    f.invalidaterect = &InvalidateRect;
    f.invalidateregion = &InvalidateRegion;
    f.forceredraw = &ForceRedraw;
    f.getstringidentifier = &GetStringIdentifier;
    f.getstringidentifiers = &GetStringIdentifiers;
    f.getintidentifier = &GetIntIdentifier;
    f.identifierisstring = &IdentifierIsString;
    f.utf8fromidentifier = &UTF8FromIdentifier;
    f.intfromidentifier = &IntFromIdentifier;
    f.createobject = &CreateObject;
    f.retainobject = &RetainObject;
    f.releaseobject = &ReleaseObject;
    f.invoke = &Invoke;
    f.invokeDefault = &InvokeDefault;
    f.evaluate = &Evaluate;
    f.getproperty = &GetProperty;
    f.setproperty = &SetProperty;
    f.removeproperty = &RemoveProperty;
    f.hasproperty = &HasProperty;
    f.hasmethod = &HasMethod;
    f.releasevariantvalue = &ReleaseVariantValue;
    f.setexception = &SetException;
    f.pushpopupsenabledstate = &PushPopupsEnabledState;
    f.poppopupsenabledstate = &PopPopupsEnabledState;
    f.enumerate = &Enumerate;
    f.construct = &Construct;
    f.getvalueforurl = &GetValueForURL;
    f.setvalueforurl = &SetValueForURL;
    return f;
}

NPIdentifier StringIdentifier(const std::string& utf8Name) {
    // operator[] inserts an empty slot the first time a name is seen; a second request for "foo"
    // finds the filled slot and returns the same pointer, so plug-ins can compare identifiers by
    // pointer.
    auto& slot = S().strings[utf8Name];
    if (!slot) {
        slot.reset(new Identifier{true, utf8Name, 0});
        S().known.insert(slot.get());
    }
    return slot.get();
}

// Numbers are interned apart from strings, so 0 and "0" give distinct identifiers.
NPIdentifier IntIdentifier(int32_t number) {
    auto& slot = S().numbers[number];
    if (!slot) {
        slot.reset(new Identifier{false, std::string(), number});
        S().known.insert(slot.get());
    }
    return slot.get();
}

void ReleaseIdentifiers() {
    // After this, every identifier issued earlier is freed and unknown, so passing one to Find
    // logs a fault instead of reading freed memory.
    S().known.clear();
    S().strings.clear();
    S().numbers.clear();
}

std::optional<std::string> IdentifierName(NPIdentifier identifier) {
    const Identifier* id = Find(identifier);
    if (!id || !id->isString) return std::nullopt;
    return id->name;
}

std::optional<int32_t> IdentifierNumber(NPIdentifier identifier) {
    const Identifier* id = Find(identifier);
    if (!id || id->isString) return std::nullopt;
    return id->number;
}

// MemAlloc and MemFree are plain malloc and free, so memory from either side can be freed by the
// other.
void* MemAlloc(uint32_t size) { return malloc(size); }

void MemFree(void* bytes) { free(bytes); }

NPObject* CreateObject(NPP npp, NPClass* aClass) {
    if (!aClass) return nullptr;
    // Without an allocate callback the object is a bare malloc'd NPObject, which ReleaseObject
    // frees with free.
    NPObject* object = aClass->allocate ? aClass->allocate(npp, aClass)
                                        : static_cast<NPObject*>(malloc(sizeof(NPObject)));
    if (!object) return nullptr;
    // _class and referenceCount are set here even when the class's allocate has already set them.
    object->_class = aClass;
    object->referenceCount = 1;
    // Each object gets the next serial, so LiveObjects can tell objects apart even when an address
    // is reused.
    S().objects.emplace(object, S().nextSerial++);
    return object;
}

NPObject* RetainObject(NPObject* object) {
    if (!IsLive(object)) {
        // A null pointer is passed through silently; any other dead pointer is logged and returned
        // unchanged.
        if (object) Fault("retain of an NPObject that is not alive:", object);
        return object;
    }
    ++object->referenceCount;
    return object;
}

void ReleaseObject(NPObject* object) {
    if (!IsLive(object)) {
        if (object) Fault("release of an NPObject that is not alive:", object);
        return;
    }
    // The object is dropped from the registry before deallocate runs, so any later retain or
    // release of the pointer is logged as a fault.
    if (--object->referenceCount > 0) return;
    S().objects.erase(object);
    if (object->_class && object->_class->deallocate)
        object->_class->deallocate(object);
    else
        free(object);
}

bool Invoke(NPP, NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
            NPVariant* result) {
    // result becomes void before the checks, so a failed call never leaves stale data in it.
    VoidToNPVariant(*result);
    if (!IsLive(object) || !object->_class || !object->_class->invoke) return false;
    return object->_class->invoke(object, name, args, count, result);
}

bool InvokeDefault(NPP, NPObject* object, const NPVariant* args, uint32_t count,
                   NPVariant* result) {
    VoidToNPVariant(*result);
    if (!IsLive(object) || !object->_class || !object->_class->invokeDefault) return false;
    return object->_class->invokeDefault(object, args, count, result);
}

bool HasMethod(NPP, NPObject* object, NPIdentifier name) {
    // Objects that are not alive, and classes without the callback, answer false instead of being
    // called.
    if (!IsLive(object) || !object->_class || !object->_class->hasMethod) return false;
    return object->_class->hasMethod(object, name);
}

bool HasProperty(NPP, NPObject* object, NPIdentifier name) {
    if (!IsLive(object) || !object->_class || !object->_class->hasProperty) return false;
    return object->_class->hasProperty(object, name);
}

// result is voided for the same reason as in Invoke.
bool GetProperty(NPP, NPObject* object, NPIdentifier name, NPVariant* result) {
    VoidToNPVariant(*result);
    if (!IsLive(object) || !object->_class || !object->_class->getProperty) return false;
    return object->_class->getProperty(object, name, result);
}

bool SetProperty(NPP, NPObject* object, NPIdentifier name, const NPVariant* value) {
    if (!IsLive(object) || !object->_class || !object->_class->setProperty) return false;
    return object->_class->setProperty(object, name, value);
}

bool RemoveProperty(NPP, NPObject* object, NPIdentifier name) {
    if (!IsLive(object) || !object->_class || !object->_class->removeProperty) return false;
    return object->_class->removeProperty(object, name);
}

bool Enumerate(NPP, NPObject* object, NPIdentifier** names, uint32_t* count) {
    if (!IsLive(object) || !object->_class) return false;
    const NPClass* c = object->_class;
    // Like Construct, the enumerate member is read only when structVersion shows it exists.
    if (c->structVersion < NP_CLASS_STRUCT_VERSION_ENUM || !c->enumerate) return false;
    return c->enumerate(object, names, count);
}

void ReleaseVariantValue(NPVariant* variant) {
    if (!variant) return;
    // Strings are freed with MemFree and objects are released once; the variant is then made void,
    // so a second call finds nothing to free.
    if (variant->type == NPVariantType_String)
        MemFree(const_cast<NPUTF8*>(variant->value.stringValue.UTF8Characters));
    else if (variant->type == NPVariantType_Object)
        ReleaseObject(variant->value.objectValue);
    VoidToNPVariant(*variant);
}

void ClearException() { S().exception.reset(); }

// Swapping hands back the pending exception and leaves none behind.
std::optional<std::string> TakeException() {
    std::optional<std::string> taken;
    taken.swap(S().exception);
    return taken;
}

// Returns a snapshot in unordered_map order, not creation order; sort by serial when order
// matters.
std::vector<LiveObject> LiveObjects() {
    std::vector<LiveObject> live;
    for (const auto& [object, serial] : S().objects)
        live.push_back(LiveObject{object, object->_class, object->referenceCount, serial});
    return live;
}

// The log only grows; nothing here clears it.
const std::vector<std::string>& Faults() { return S().faults; }

}  // namespace host
