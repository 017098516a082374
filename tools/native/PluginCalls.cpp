/*
 * Wraps the host's browser functions for the native side. The Argument factories pack values into
 * NPVariants. Calls and property writes clear any pending exception first and count an exception
 * raised during the call as failure. Results come back in an OwnedVariant, which releases them.
 * TakeObject adds a reference so the object can outlive the variant.
 */
#include "native/PluginCalls.h"

#include <climits>

namespace native {

ObjectRef OwnedVariant::TakeObject() {
    if (value_.type != NPVariantType_Object || !value_.value.objectValue) return nullptr;
    // The variant keeps its own reference and releases it in its destructor, so the ObjectRef
    // needs this extra one.
    return ObjectRef(host::RetainObject(value_.value.objectValue));
}

Argument Argument::Int(int32_t number) {
    Argument a;
    Int32ToNPVariant(number, a.value_);
    return a;
}

Argument Argument::Text(const std::string& text) {
    Argument a;
    // The variant points at the string's bytes without copying, so the Argument is only usable
    // while `text` lives.
    StringToNPVariant(text.data(), static_cast<uint32_t>(text.size()), a.value_);
    return a;
}

Argument Argument::Object(NPObject* object) {
    Argument a;
    // No reference is taken; the caller must keep `object` alive for the call.
    ObjectToNPVariant(object, a.value_);
    return a;
}

bool Call(NPObject* object, const char* name, const std::vector<Argument>& args,
          OwnedVariant& result) {
    std::vector<NPVariant> variants;
    variants.reserve(args.size());
    // Shallow copies: strings and objects stay borrowed from the Arguments.
    for (const auto& arg : args) variants.push_back(arg.variant());
    // Cleared so an exception left over from an earlier call does not fail this one.
    host::ClearException();
    const bool done = host::Invoke(nullptr, object, host::StringIdentifier(name), variants.data(),
                                   static_cast<uint32_t>(variants.size()), result.get());
    // TakeException runs even when Invoke failed, so no exception is left pending for the next
    // call.
    return !host::TakeException() && done;
}

ObjectRef CallForObject(NPObject* object, const char* name, const std::vector<Argument>& args) {
    OwnedVariant result;
    if (!Call(object, name, args, result)) return nullptr;
    return result.TakeObject();
}

bool SetProperty(NPObject* object, const char* name, const Argument& value) {
    host::ClearException();
    const bool done =
        host::SetProperty(nullptr, object, host::StringIdentifier(name), &value.variant());
    return !host::TakeException() && done;
}

std::optional<std::string> GetText(NPObject* object, const char* name) {
    OwnedVariant value;
    if (!host::GetProperty(nullptr, object, host::StringIdentifier(name), value.get()) ||
        (*value).type != NPVariantType_String)
        return std::nullopt;
    const NPString& text = (*value).value.stringValue;
    return std::string(text.UTF8Characters, text.UTF8Length);
}

std::optional<int32_t> GetInt(NPObject* object, const char* name) {
    OwnedVariant value;
    if (!host::GetProperty(nullptr, object, host::StringIdentifier(name), value.get()))
        return std::nullopt;
    if ((*value).type == NPVariantType_Int32) return (*value).value.intValue;
    // The strict bounds accept every double that truncates into range. For example, 2147483647.9
    // gives 2147483647, while 2147483648.0 is rejected.
    const double number = (*value).value.doubleValue;
    if ((*value).type == NPVariantType_Double && number > INT32_MIN - 1.0 &&
        number < INT32_MAX + 1.0)
        return static_cast<int32_t>(number);
    return std::nullopt;
}

}  // namespace native
