#pragma once

// Property reads and writes and method calls on the plug-in's NPObjects, through the
// browser functions quorvex-host uses too. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/BrowserTable.h"

namespace native {

struct ObjectReleaser {
    void operator()(NPObject* object) const { host::ReleaseObject(object); }
};
// One reference to an NPObject.
using ObjectRef = std::unique_ptr<NPObject, ObjectReleaser>;

// A variant the browser owns (strings from NPN_MemAlloc, object references), released
// when it goes.
class OwnedVariant {
public:
    OwnedVariant() { VoidToNPVariant(value_); }
    ~OwnedVariant() { host::ReleaseVariantValue(&value_); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;

    NPVariant* get() { return &value_; }
    const NPVariant& operator*() const { return value_; }
    // The object it holds with a reference of its own; null for any other value.
    ObjectRef TakeObject();

private:
    NPVariant value_;
};

// An argument passed to a call; strings are borrowed from the caller for the call.
class Argument {
public:
    static Argument Int(int32_t number);
    static Argument Text(const std::string& text);
    static Argument Object(NPObject* object);
    const NPVariant& variant() const { return value_; }

private:
    NPVariant value_{};
};

// Invokes method `name` of `object`; false when the plug-in rejected the call (or set an
// exception during it).
bool Call(NPObject* object, const char* name, const std::vector<Argument>& args,
          OwnedVariant& result);
// Calls a method that returns an object; null when it was rejected or returned none.
ObjectRef CallForObject(NPObject* object, const char* name, const std::vector<Argument>& args);

bool SetProperty(NPObject* object, const char* name, const Argument& value);
// A string property's text; nothing when it cannot be read or is not a string.
std::optional<std::string> GetText(NPObject* object, const char* name);
// A number property as int32 (doubles truncated); nothing when it is not a number.
std::optional<int32_t> GetInt(NPObject* object, const char* name);

}  // namespace native
