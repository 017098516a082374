#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "platform/npapi/NPRuntime.h"
#include "plugin/PropertyMapper.h"

// Base of every script-visible object: an NPObject whose methods and properties are
// name tables, filled by the concrete class's constructor and fixed afterwards. Names match
// without regard to case (stored upper-cased, looked up upper-cased).
//
// Objects are created only through NPN_CreateObject with a class record made by
// MakeNPClass, and deleted by the browser's last release (_Deallocate); never delete one
// directly. Main thread only.
class Base : public NPObject {
public:
    using Method = bool (Base::*)(const NPVariant* args, uint32_t count, NPVariant* result);
    using Getter = bool (Base::*)(NPVariant* result);
    using Setter = bool (Base::*)(const NPVariant* value);

    // `npp` is the instance that creates the object; it is not owned.
    explicit Base(NPP npp);
    virtual ~Base();

    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    virtual void Invalidate();
    virtual bool HasMethod(NPIdentifier name);
    // Calls the bound method with the arguments unchanged; false for an unbound name.
    virtual bool Invoke(NPIdentifier name, const NPVariant* args, uint32_t count,
                        NPVariant* result);
    virtual bool InvokeDefault(const NPVariant* args, uint32_t count, NPVariant* result);
    // Bound in the PropertyMapper, or with a getter or a setter.
    virtual bool HasProperty(NPIdentifier name);
    // The PropertyMapper's binding first, then the getter; false for neither.
    virtual bool GetProperty(NPIdentifier name, NPVariant* result);
    // The PropertyMapper's binding first, then the setter; false for neither.
    virtual bool SetProperty(NPIdentifier name, const NPVariant* value);
    virtual bool RemoveProperty(NPIdentifier name);
    virtual bool Enumerate(NPIdentifier** names, uint32_t* count);
    virtual bool Construct(const NPVariant* args, uint32_t count, NPVariant* result);

    // The class callbacks: each routes to the virtual operation of the same name. An
    // exception never crosses into the browser; it answers false.
    static void _Deallocate(NPObject* object);
    static void _Invalidate(NPObject* object);
    static bool _HasMethod(NPObject* object, NPIdentifier name);
    static bool _Invoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
                        NPVariant* result);
    static bool _InvokeDefault(NPObject* object, const NPVariant* args, uint32_t count,
                               NPVariant* result);
    static bool _HasProperty(NPObject* object, NPIdentifier name);
    static bool _GetProperty(NPObject* object, NPIdentifier name, NPVariant* result);
    static bool _SetProperty(NPObject* object, NPIdentifier name, const NPVariant* value);
    static bool _RemoveProperty(NPObject* object, NPIdentifier name);
    static bool _Enumerate(NPObject* object, NPIdentifier** names, uint32_t* count);
    static bool _Construct(NPObject* object, const NPVariant* args, uint32_t count,
                           NPVariant* result);

    NPP GetNPP() const { return npp_; }

protected:
    // Registration, from constructors only; a name already present keeps its first binding.
    template <class T>
    void AddMethod(const char* name, bool (T::*method)(const NPVariant*, uint32_t, NPVariant*)) {
        static_assert(std::is_base_of_v<Base, T>, "methods of script objects only");
        AddMethodImpl(name, static_cast<Method>(method));
    }
    template <class T>
    void AddPropertyGet(const char* name, bool (T::*getter)(NPVariant*)) {
        static_assert(std::is_base_of_v<Base, T>, "getters of script objects only");
        AddGetterImpl(name, static_cast<Getter>(getter));
    }
    template <class T>
    void AddPropertySet(const char* name, bool (T::*setter)(const NPVariant*)) {
        static_assert(std::is_base_of_v<Base, T>, "setters of script objects only");
        AddSetterImpl(name, static_cast<Setter>(setter));
    }
    PropertyMapper& Properties() { return properties_; }

private:
    void AddMethodImpl(const char* name, Method method);
    void AddGetterImpl(const char* name, Getter getter);
    void AddSetterImpl(const char* name, Setter setter);

    std::map<std::string, Method> methods_;
    std::map<std::string, Getter> getters_;
    std::map<std::string, Setter> setters_;
    PropertyMapper properties_;
    NPP npp_;
};

// The class record of a scriptable class: struct version 3, the class's own allocate
// function, Base's callbacks, no enumerate and no construct. Its address identifies the
// class of an object passed in from script.
constexpr NPClass MakeNPClass(NPAllocateFunctionPtr allocate) {
    return NPClass{NP_CLASS_STRUCT_VERSION,
                   allocate,
                   &Base::_Deallocate,
                   &Base::_Invalidate,
                   &Base::_HasMethod,
                   &Base::_Invoke,
                   &Base::_InvokeDefault,
                   &Base::_HasProperty,
                   &Base::_GetProperty,
                   &Base::_SetProperty,
                   &Base::_RemoveProperty,
                   nullptr,
                   nullptr};
}
