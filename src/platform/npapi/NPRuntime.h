/*
 * Declares the scripting structures that a plug-in and a browser exchange. An NPVariant carries
 * one typed value. An NPObject heads every scriptable object and points at its NPClass, whose
 * callbacks serve method calls and property access on that object. The inline helpers always set a
 * variant's tag together with the matching union member. Static asserts pin the LP64 sizes and
 * offsets that both sides assume.
 */
#pragma once

// The NPAPI scripting interface (objects, classes, variants, identifiers), declared by us
// from the publicly documented ABI on x86-64 Linux.

#include <cstddef>
#include <cstdint>

#include "platform/npapi/NPTypes.h"

// Opaque to the plug-in; interned by the browser, so equal names give equal identifiers.
using NPIdentifier = void*;

struct NPString {
    const NPUTF8* UTF8Characters;  // not NUL-terminated
    uint32_t UTF8Length;           // in bytes
};

enum NPVariantType {
    NPVariantType_Void = 0,
    NPVariantType_Null = 1,
    NPVariantType_Bool = 2,
    NPVariantType_Int32 = 3,
    NPVariantType_Double = 4,
    NPVariantType_String = 5,
    NPVariantType_Object = 6,
};

struct NPObject;

// The tag selects the single union member that holds the value; Void and Null use none of them.
struct NPVariant {
    NPVariantType type;
    // The widest member, NPString, takes 16 bytes, and the 8-byte alignment of double and pointers
    // places the union at offset 8 after the 4-byte tag, giving 24 bytes in all.
    union {
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        NPString stringValue;
        NPObject* objectValue;
    } value;
};

struct NPClass;

// Every scriptable object starts with this part. The browser sets both fields after the
// class's allocate callback returned the object.
struct NPObject {
    NPClass* _class;
    // A 32-bit count at offset 8 after the class pointer; four padding bytes bring the header to
    // 16.
    uint32_t referenceCount;
};

using NPAllocateFunctionPtr = NPObject* (*)(NPP npp, NPClass* aClass);
using NPDeallocateFunctionPtr = void (*)(NPObject* npobj);
using NPInvalidateFunctionPtr = void (*)(NPObject* npobj);
using NPHasMethodFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name);
using NPInvokeFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                                     uint32_t argCount, NPVariant* result);
using NPInvokeDefaultFunctionPtr = bool (*)(NPObject* npobj, const NPVariant* args,
                                            uint32_t argCount, NPVariant* result);
using NPHasPropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name);
using NPGetPropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name, NPVariant* result);
using NPSetPropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name,
                                          const NPVariant* value);
using NPRemovePropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name);
using NPEnumerationFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
using NPConstructFunctionPtr = bool (*)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                        NPVariant* result);

// structVersion 1 ends at removeProperty, 2 adds enumerate, 3 adds construct.
enum : uint32_t {
    // Compare structVersion against these before reading enumerate (at 88) or construct (at 96),
    // since a version 1 class ends at removeProperty.
    NP_CLASS_STRUCT_VERSION_ENUM = 2,
    NP_CLASS_STRUCT_VERSION_CTOR = 3,
    NP_CLASS_STRUCT_VERSION = 3,
};

struct NPClass {
    // This 4-byte field is padded to 8, so allocate sits at 8 and each later callback 8 bytes
    // further on; removeProperty is the tenth callback, at 8 + 9 × 8 = 80.
    uint32_t structVersion;
    NPAllocateFunctionPtr allocate;
    NPDeallocateFunctionPtr deallocate;
    NPInvalidateFunctionPtr invalidate;
    NPHasMethodFunctionPtr hasMethod;
    NPInvokeFunctionPtr invoke;
    NPInvokeDefaultFunctionPtr invokeDefault;
    NPHasPropertyFunctionPtr hasProperty;
    NPGetPropertyFunctionPtr getProperty;
    NPSetPropertyFunctionPtr setProperty;
    NPRemovePropertyFunctionPtr removeProperty;
    NPEnumerationFunctionPtr enumerate;
    NPConstructFunctionPtr construct;
};

inline void VoidToNPVariant(NPVariant& v) {
    v.type = NPVariantType_Void;
    // Also zeroes the pointer-wide start of the union, so its first eight bytes hold zero rather
    // than leftovers.
    v.value.objectValue = nullptr;
}
inline void NullToNPVariant(NPVariant& v) {
    v.type = NPVariantType_Null;
    v.value.objectValue = nullptr;
}
inline void BoolToNPVariant(bool b, NPVariant& v) {
    v.type = NPVariantType_Bool;
    v.value.boolValue = b;
}
inline void Int32ToNPVariant(int32_t i, NPVariant& v) {
    v.type = NPVariantType_Int32;
    v.value.intValue = i;
}
inline void DoubleToNPVariant(double d, NPVariant& v) {
    v.type = NPVariantType_Double;
    v.value.doubleValue = d;
}
// The variant takes the bytes as they are; who frees them is the caller's contract.
inline void StringToNPVariant(const NPUTF8* bytes, uint32_t length, NPVariant& v) {
    v.type = NPVariantType_String;
    v.value.stringValue.UTF8Characters = bytes;
    v.value.stringValue.UTF8Length = length;
}
// The object's referenceCount is not touched here; the variant only records the pointer.
inline void ObjectToNPVariant(NPObject* object, NPVariant& v) {
    v.type = NPVariantType_Object;
    v.value.objectValue = object;
}

// A pointer, a 32-bit length and four padding bytes.
static_assert(sizeof(NPString) == 16, "NPString layout");
static_assert(sizeof(NPVariant) == 24 && offsetof(NPVariant, value) == 8, "NPVariant layout");
static_assert(sizeof(NPObject) == 16 && offsetof(NPObject, referenceCount) == 8, "NPObject layout");
static_assert(offsetof(NPClass, allocate) == 8 && offsetof(NPClass, removeProperty) == 80 &&
                  offsetof(NPClass, enumerate) == 88 && offsetof(NPClass, construct) == 96 &&
                  sizeof(NPClass) == 104,
              "NPClass layout");
