#pragma once

// Small argument checks and object creation shared by the script objects. Main thread only.

#include "platform/npapi/NPRuntime.h"
#include "plugin/Base.h"
#include "plugin/BrowserFuncs.h"

namespace ScriptValues {

// An int32 or a double variant.
inline bool IsNumber(const NPVariant& value) {
    return value.type == NPVariantType_Int32 || value.type == NPVariantType_Double;
}

// The object of `value` when it is an object made with the class record `cls`, else null.
// The class record is the only proof of what an object is: a script object with the same
// properties is not one of ours.
template <class T>
T* ObjectOf(const NPVariant& value, const NPClass& cls) {
    if (value.type != NPVariantType_Object || !value.value.objectValue) return nullptr;
    NPObject* object = value.value.objectValue;
    if (object->_class != &cls) return nullptr;
    return static_cast<T*>(static_cast<Base*>(object));
}

// Creates an object of class `cls` for `npp`, lets `fill` (called with T&) load it, and
// makes `result` that object, or null when the browser could not create it. The object's
// single reference passes to the browser with `result`; should `fill` throw, the object is
// released first.
template <class T, class Fill>
void ReturnNewObject(NPP npp, NPClass& cls, NPVariant* result, Fill fill) {
    NullToNPVariant(*result);
    NPObject* object = NPN_CreateObject(npp, &cls);
    if (!object) return;
    try {
        fill(*static_cast<T*>(static_cast<Base*>(object)));
    } catch (...) {
        NPN_ReleaseObject(object);
        throw;
    }
    ObjectToNPVariant(object, *result);
}

}  // namespace ScriptValues
