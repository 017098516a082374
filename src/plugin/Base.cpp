/*
 * Base is the NPObject that scriptable objects derive from: derived classes register methods,
 * getters and setters by name, and the static underscore callbacks the browser calls cast the
 * NPObject back to Base and forward to virtual members that look the name up. Registered names are
 * stored upper-cased by NPUtils::UpperCase and looked up by the string
 * NPUtils::NPIdentifierToString gives for the identifier. properties_ is consulted before getters
 * and setters. Each callback except _Deallocate runs inside Guarded, so an exception becomes a
 * false answer instead of reaching the browser.
 */
#include "plugin/Base.h"

#include "plugin/NPUtils.h"
#include "support/Logger.h"

namespace {

// Valid because Base derives from NPObject, so the browser's object pointer is the Base itself.
Base* AsBase(NPObject* object) { return static_cast<Base*>(object); }

// Runs a callback body; an exception (out of memory) answers false to the browser.
template <typename Body>
bool Guarded(Body body) {
    try {
        return body();
    } catch (...) {
        // Any exception, not only out of memory, is turned into false here.
        return false;
    }
}

}  // namespace

// Starts the NPObject part with a null class pointer and a reference count of 0.
Base::Base(NPP npp) : NPObject{nullptr, 0}, npp_(npp) {}

Base::~Base() = default;

void Base::AddMethodImpl(const char* name, Method method) {
    // emplace keeps the first entry: registering "sign" after "Sign" leaves the first method in
    // place.
    methods_.emplace(NPUtils::UpperCase(name), method);
}

void Base::AddGetterImpl(const char* name, Getter getter) {
    getters_.emplace(NPUtils::UpperCase(name), getter);
}

void Base::AddSetterImpl(const char* name, Setter setter) {
    setters_.emplace(NPUtils::UpperCase(name), setter);
}

void Base::Invalidate() {}

bool Base::HasMethod(NPIdentifier name) {
    std::string key;
    NPUtils::NPIdentifierToString(name, key);
    return methods_.count(key) != 0;
}

bool Base::Invoke(NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result) {
    std::string key;
    NPUtils::NPIdentifierToString(name, key);
    const auto found = methods_.find(key);
    if (found == methods_.end()) return false;
    // The pointer-to-member call runs the registered method on this object with the browser's
    // arguments.
    return (this->*found->second)(args, count, result);
}

bool Base::InvokeDefault(const NPVariant*, uint32_t, NPVariant*) { return false; }

bool Base::HasProperty(NPIdentifier name) {
    std::string key;
    NPUtils::NPIdentifierToString(name, key);
    // A name counts as a property when it is in properties_ or has either accessor, so a
    // setter-only name exists yet GetProperty returns false for it.
    return properties_.HasProperty(key) || getters_.count(key) != 0 || setters_.count(key) != 0;
}

bool Base::GetProperty(NPIdentifier name, NPVariant* result) {
    std::string key;
    NPUtils::NPIdentifierToString(name, key);
    // A stored property hides any getter of the same name.
    if (properties_.HasProperty(key)) return properties_.GetProperty(key, result);
    const auto found = getters_.find(key);
    if (found == getters_.end()) return false;
    return (this->*found->second)(result);
}

bool Base::SetProperty(NPIdentifier name, const NPVariant* value) {
    std::string key;
    NPUtils::NPIdentifierToString(name, key);
    if (properties_.HasProperty(key)) return properties_.SetProperty(key, value);
    const auto found = setters_.find(key);
    if (found == setters_.end()) return false;
    return (this->*found->second)(value);
}

bool Base::RemoveProperty(NPIdentifier) { return false; }

bool Base::Enumerate(NPIdentifier**, uint32_t*) { return false; }

bool Base::Construct(const NPVariant*, uint32_t, NPVariant*) {
    QLOG("Construct", "Entering function");
    return false;
}

void Base::_Deallocate(NPObject* object) {
    // A null object is ignored.
    if (object) delete AsBase(object);
}

void Base::_Invalidate(NPObject* object) {
    // The lambda returns true only so Guarded has a bool to return; the result is dropped.
    Guarded([&] {
        AsBase(object)->Invalidate();
        return true;
    });
}

bool Base::_HasMethod(NPObject* object, NPIdentifier name) {
    return Guarded([&] { return AsBase(object)->HasMethod(name); });
}

bool Base::_Invoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
                   NPVariant* result) {
    return Guarded([&] { return AsBase(object)->Invoke(name, args, count, result); });
}

bool Base::_InvokeDefault(NPObject* object, const NPVariant* args, uint32_t count,
                          NPVariant* result) {
    return Guarded([&] { return AsBase(object)->InvokeDefault(args, count, result); });
}

bool Base::_HasProperty(NPObject* object, NPIdentifier name) {
    return Guarded([&] { return AsBase(object)->HasProperty(name); });
}

bool Base::_GetProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
    return Guarded([&] { return AsBase(object)->GetProperty(name, result); });
}

bool Base::_SetProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
    return Guarded([&] { return AsBase(object)->SetProperty(name, value); });
}

bool Base::_RemoveProperty(NPObject* object, NPIdentifier name) {
    return Guarded([&] { return AsBase(object)->RemoveProperty(name); });
}

bool Base::_Enumerate(NPObject* object, NPIdentifier** names, uint32_t* count) {
    return Guarded([&] { return AsBase(object)->Enumerate(names, count); });
}

bool Base::_Construct(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result) {
    return Guarded([&] { return AsBase(object)->Construct(args, count, result); });
}
