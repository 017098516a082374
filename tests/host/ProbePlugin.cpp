// A minimal plug-in that shows quorvex-host's side of NPAPI to page scripts: how script
// values arrive, what happens to rejected calls and exceptions, how host objects behave
// and whether --check-refs notices a reference the plug-in keeps.
//
// The scriptable object answers:
//   describe(...)          "type:value" per argument, blank-separated: void, null,
//                          bool:true, int32:5, double:2.5, string:<hex of the UTF-8
//                          bytes>, object:probe (one of ours), object:host (anything else)
//   fail(message)          sets `message` as exception and rejects
//   reject()               rejects without an exception
//   keep(object)           retains the object and never releases it
//   child()                a new probe object
//   references(object)     the object's reference count, less the one of the argument
//   get(object, name), set(object, name, value), has(object, name),
//   hasMethod(object, name), call(object, name, ...), callDefault(object, ...)
//                          the browser's functions on `object`
//   count                  an integer property, read and write

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/npapi/NPFunctions.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

NPNetscapeFuncs browser;

struct Probe {
    NPObject header;
    int count;
};

NPClass probeClass;

std::string Name(NPIdentifier id) {
    NPUTF8* name = browser.utf8fromidentifier(id);
    std::string text = name ? name : "";
    browser.memfree(name);
    return text;
}

bool ReturnString(const std::string& text, NPVariant* result) {
    auto* bytes = static_cast<NPUTF8*>(browser.memalloc(static_cast<uint32_t>(text.size() + 1)));
    memcpy(bytes, text.data(), text.size());
    StringToNPVariant(bytes, static_cast<uint32_t>(text.size()), *result);
    return true;
}

std::string Describe(const NPVariant& v) {
    char text[64];
    switch (v.type) {
        case NPVariantType_Void:
            return "void";
        case NPVariantType_Null:
            return "null";
        case NPVariantType_Bool:
            return v.value.boolValue ? "bool:true" : "bool:false";
        case NPVariantType_Int32:
            snprintf(text, sizeof(text), "int32:%d", v.value.intValue);
            return text;
        case NPVariantType_Double:
            snprintf(text, sizeof(text), "double:%g", v.value.doubleValue);
            return text;
        case NPVariantType_String: {
            std::string hex = "string:";
            for (uint32_t i = 0; i < v.value.stringValue.UTF8Length; ++i) {
                snprintf(text, sizeof(text), "%02X",
                         static_cast<unsigned char>(v.value.stringValue.UTF8Characters[i]));
                hex += text;
            }
            return hex;
        }
        case NPVariantType_Object:
            return v.value.objectValue->_class == &probeClass ? "object:probe" : "object:host";
    }
    return "?";
}

std::string Text(const NPVariant& v) {
    if (v.type != NPVariantType_String) return "";
    return std::string(v.value.stringValue.UTF8Characters, v.value.stringValue.UTF8Length);
}

bool IsObject(const NPVariant* args, uint32_t count) {
    return count >= 1 && args[0].type == NPVariantType_Object;
}

NPIdentifier Id(const NPVariant& name) { return browser.getstringidentifier(Text(name).c_str()); }

NPObject* Allocate(NPP, NPClass*) { return reinterpret_cast<NPObject*>(new Probe{}); }

void Deallocate(NPObject* object) { delete reinterpret_cast<Probe*>(object); }

const char* const kMethods[] = {"describe", "fail", "reject", "keep",      "child", "references",
                                "get",      "set",  "has",    "hasMethod", "call",  "callDefault"};

bool HasMethod(NPObject*, NPIdentifier id) {
    const std::string name = Name(id);
    for (const char* method : kMethods)
        if (name == method) return true;
    return false;
}

bool Invoke(NPObject* self, NPIdentifier id, const NPVariant* args, uint32_t count,
            NPVariant* result) {
    const std::string name = Name(id);
    if (name == "describe") {
        std::string text;
        for (uint32_t i = 0; i < count; ++i) text += (i ? " " : "") + Describe(args[i]);
        return ReturnString(text, result);
    }
    if (name == "fail") {
        browser.setexception(self, count ? Text(args[0]).c_str() : "");
        return false;
    }
    if (name == "reject") return false;
    if (name == "keep" && IsObject(args, count)) {
        // Never destroyed: what it keeps stays reachable to the end, and the host's own
        // check is what must report it.
        static auto* kept = new std::vector<NPObject*>;
        kept->push_back(browser.retainobject(args[0].value.objectValue));
        return true;
    }
    if (name == "child") {
        ObjectToNPVariant(browser.createobject(nullptr, &probeClass), *result);
        return true;
    }
    if (!IsObject(args, count)) return false;
    NPObject* target = args[0].value.objectValue;
    if (name == "references") {
        Int32ToNPVariant(static_cast<int32_t>(target->referenceCount) - 1, *result);
        return true;
    }
    if (name == "get" && count == 2)
        return browser.getproperty(nullptr, target, Id(args[1]), result);
    if (name == "set" && count == 3)
        return browser.setproperty(nullptr, target, Id(args[1]), &args[2]);
    if (name == "has" && count == 2) {
        BoolToNPVariant(browser.hasproperty(nullptr, target, Id(args[1])), *result);
        return true;
    }
    if (name == "hasMethod" && count == 2) {
        BoolToNPVariant(browser.hasmethod(nullptr, target, Id(args[1])), *result);
        return true;
    }
    if (name == "call" && count >= 2)
        return browser.invoke(nullptr, target, Id(args[1]), args + 2, count - 2, result);
    if (name == "callDefault")
        return browser.invokeDefault(nullptr, target, args + 1, count - 1, result);
    return false;
}

bool HasProperty(NPObject*, NPIdentifier id) { return Name(id) == "count"; }

bool GetProperty(NPObject* self, NPIdentifier id, NPVariant* result) {
    if (Name(id) != "count") return false;
    Int32ToNPVariant(reinterpret_cast<Probe*>(self)->count, *result);
    return true;
}

bool SetProperty(NPObject* self, NPIdentifier id, const NPVariant* value) {
    if (Name(id) != "count" || value->type != NPVariantType_Int32) return false;
    reinterpret_cast<Probe*>(self)->count = value->value.intValue;
    return true;
}

NPError New(NPMIMEType, NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
    instance->pdata = nullptr;
    return NPERR_NO_ERROR;
}

NPError Destroy(NPP instance, NPSavedData**) {
    if (instance->pdata) browser.releaseobject(static_cast<NPObject*>(instance->pdata));
    return NPERR_NO_ERROR;
}

NPError GetValue(NPP instance, NPPVariable variable, void* value) {
    if (variable != NPPVpluginScriptableNPObject) return NPERR_GENERIC_ERROR;
    if (!instance->pdata) instance->pdata = browser.createobject(instance, &probeClass);
    *static_cast<NPObject**>(value) = browser.retainobject(static_cast<NPObject*>(instance->pdata));
    return NPERR_NO_ERROR;
}

}  // namespace

PROBE_EXPORT NPError NP_Initialize(NPNetscapeFuncs* b, NPPluginFuncs* p) {
    browser = *b;
    probeClass = NPClass{NP_CLASS_STRUCT_VERSION,
                         &Allocate,
                         &Deallocate,
                         nullptr,
                         &HasMethod,
                         &Invoke,
                         nullptr,
                         &HasProperty,
                         &GetProperty,
                         &SetProperty,
                         nullptr,
                         nullptr,
                         nullptr};
    p->version = 25;
    p->newp = &New;
    p->destroy = &Destroy;
    p->getvalue = &GetValue;
    return NPERR_NO_ERROR;
}

PROBE_EXPORT NPError NP_Shutdown() { return NPERR_NO_ERROR; }

PROBE_EXPORT const char* NP_GetMIMEDescription() { return "application/quorvex11:probe:Probe"; }
