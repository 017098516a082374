#pragma once

// The browser side of NPAPI as quorvex-host implements it: the function table handed to
// the plug-in, interned identifiers, and the registry of every live NPObject with its
// reference count. Process-wide state; main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/npapi/NPFunctions.h"

namespace host {

// The NPAPI version the host speaks: 0.27.
constexpr uint16_t kBrowserVersion = 27;

// A complete table (440 bytes, version 0.27); entries the host does not offer are null.
NPNetscapeFuncs BrowserFuncs();

// Interned identifiers; they live until ReleaseIdentifiers.
NPIdentifier StringIdentifier(const std::string& utf8Name);
NPIdentifier IntIdentifier(int32_t number);
void ReleaseIdentifiers();

// The browser functions the script bridge uses as well (same contracts as the table's).
NPObject* CreateObject(NPP npp, NPClass* aClass);
NPObject* RetainObject(NPObject* object);
void ReleaseObject(NPObject* object);
bool Invoke(NPP npp, NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
            NPVariant* result);
bool InvokeDefault(NPP npp, NPObject* object, const NPVariant* args, uint32_t count,
                   NPVariant* result);
bool HasMethod(NPP npp, NPObject* object, NPIdentifier name);
bool HasProperty(NPP npp, NPObject* object, NPIdentifier name);
bool GetProperty(NPP npp, NPObject* object, NPIdentifier name, NPVariant* result);
bool SetProperty(NPP npp, NPObject* object, NPIdentifier name, const NPVariant* value);
bool RemoveProperty(NPP npp, NPObject* object, NPIdentifier name);
bool Enumerate(NPP npp, NPObject* object, NPIdentifier** names, uint32_t* count);
void ReleaseVariantValue(NPVariant* variant);
void* MemAlloc(uint32_t size);
void MemFree(void* bytes);

// The name of a string identifier (UTF-8); nothing for an integer or unknown identifier.
std::optional<std::string> IdentifierName(NPIdentifier identifier);
// The number of an integer identifier.
std::optional<int32_t> IdentifierNumber(NPIdentifier identifier);

// Clears the exception a plug-in set with NPN_SetException, before a call into it.
void ClearException();
// The exception set since the last ClearException, if any, and clears it.
std::optional<std::string> TakeException();

// An object still referenced: its address, class record and reference count.
struct LiveObject {
    NPObject* object;
    NPClass* aClass;
    uint32_t references;
    uint64_t serial;  // creation order
};
std::vector<LiveObject> LiveObjects();

// Misuse seen so far: releases or retains of objects that are not alive, identifiers the
// host never made.
const std::vector<std::string>& Faults();

}  // namespace host
