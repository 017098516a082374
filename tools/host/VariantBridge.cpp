/*
 * Connects Duktape values and NPAPI objects in both directions. A plug-in object reaches script as
 * a Proxy built by PushAdoptedObject. Its target and handler carry a numeric id that `proxies`
 * maps to the NPObject reference the proxy holds. The handler's traps turn reads, writes, `in`,
 * `delete` and key listing into NPN calls, and its finalizer releases the reference. A script
 * value reaches the plug-in as a ScriptObject of scriptObjectClass, whose key names the value's
 * slot in a stash table; its class functions run script through RunScript inside duk_safe_call.
 * PushVariant and ToVariant each recognise the other side's wrapper, so an object crossing back is
 * unwrapped rather than wrapped again.
 */
#include "host/VariantBridge.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/BrowserTable.h"
#include "host/Utf8.h"

// Duktape reports errors with longjmp. Native functions therefore keep C++ objects in
// helpers that return before anything is thrown, and calls that may run script from
// inside the plug-in go through duk_safe_call, so that no jump crosses C++ frames.

namespace host {

namespace {

// Hidden symbols, so script code can neither read nor fake these properties.
const char kProxyId[] = DUK_HIDDEN_SYMBOL("npobject");
const char kMethodHandler[] = DUK_HIDDEN_SYMBOL("handler");
const char kMethodName[] = DUK_HIDDEN_SYMBOL("name");
const char kScriptObjects[] = DUK_HIDDEN_SYMBOL("scriptObjects");

// Set by AttachBridge and cleared by DetachBridge. The script class functions are called by the
// plug-in with no context, so they use this, and RunScript does nothing while it is null.
duk_context* heap = nullptr;

// Proxy id → the plug-in object whose reference the proxy holds.
std::unordered_map<double, NPObject*> proxies;
// Ids are doubles because they are stored as Duktape numbers. They start at 1, so 0, which is the
// default read when a value has no id, never matches an entry.
double nextProxyId = 1;

// A script value handed to the plug-in; the value itself waits in the global stash.
struct ScriptObject {
    // The header comes first, so the same address serves as the NPObject and as the ScriptObject,
    // which AsScript relies on.
    NPObject header;
    // Written as decimal text by PushKeyText, this names the value's slot in the stash table.
    double key;
};
// Keys only grow, so a slot is never reused for another value.
double nextScriptKey = 1;

// ---- Plug-in objects seen from script --------------------------------------------------

enum class Step { kValue, kThrow };

// Every trap returns exactly one value unless it throws.
duk_ret_t Finish(duk_context* ctx, Step step) { return step == Step::kThrow ? duk_throw(ctx) : 1; }

// `message` is UTF-8.
Step PushError(duk_context* ctx, const std::string& message) {
    const std::string text = FromUtf8(message.data(), message.size());
    duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", text.c_str());
    return Step::kThrow;
}

// The error for a call the plug-in rejected; its own exception text when it set one.
Step PushRejection(duk_context* ctx, bool accepted, const char* what, const std::string& name) {
    // An exception the plug-in set wins even when the call succeeded, and taking it clears it.
    std::optional<std::string> exception = TakeException();
    if (exception) return PushError(ctx, *exception);
    if (accepted) return Step::kValue;
    return PushError(ctx, "the plug-in rejected " + std::string(what) + " '" + name + "'");
}

NPObject* ProxiedObject(double id) {
    const auto found = proxies.find(id);
    return found == proxies.end() ? nullptr : found->second;
}

// The plug-in object of the proxy handler that is `this`.
NPObject* ThisObject(duk_context* ctx) {
    duk_push_this(ctx);
    duk_get_prop_string(ctx, -1, kProxyId);
    // A handler without an id, or one whose entry was already released, gives null, and the trap
    // then reports NoObject.
    NPObject* object = ProxiedObject(duk_get_number_default(ctx, -1, 0));
    duk_pop_2(ctx);
    return object;
}

// A property key as a browser makes it: an array index gives an integer identifier.
NPIdentifier KeyIdentifier(duk_context* ctx, duk_idx_t index, std::string& name) {
    duk_size_t length = 0;
    const char* key = duk_get_lstring(ctx, index, &length);
    name = ToUtf8(key ? key : "", length);
    const bool digits = !name.empty() && name.size() <= 10 &&
                        name.find_first_not_of("0123456789") == std::string::npos &&
                        (name == "0" || name[0] != '0');
    if (digits) {
        const long long number = std::stoll(name);
        if (number <= INT32_MAX) return IntIdentifier(static_cast<int32_t>(number));
    }
    return StringIdentifier(name);
}

Step NoObject(duk_context* ctx) {
    return PushError(ctx, "the plug-in object is no longer available");
}

duk_ret_t CallMethod(duk_context* ctx);

// get(target, key, receiver)
Step GetImpl(duk_context* ctx) {
    // Symbol keys never reach the plug-in; reading one gives undefined.
    if (duk_is_symbol(ctx, 1)) {
        duk_push_undefined(ctx);
        return Step::kValue;
    }
    NPObject* object = ThisObject(ctx);
    if (!object) return NoObject(ctx);
    std::string name;
    const NPIdentifier id = KeyIdentifier(ctx, 1, name);

    // Cleared first, so only an exception from the calls below is reported.
    ClearException();
    // A property wins over a method of the same name.
    if (HasProperty(nullptr, object, id)) {
        NPVariant result;
        const bool ok = GetProperty(nullptr, object, id, &result);
        const Step step = PushRejection(ctx, ok, "reading", name);
        if (step == Step::kValue) PushVariant(ctx, result);
        ReleaseVariantValue(&result);
        return step;
    }
    if (HasMethod(nullptr, object, id)) {
        // Each read of a method gives a new native function carrying the handler and the key;
        // CallImpl reads them back. Because the function holds the handler, the proxy's reference
        // stays alive as long as the function does.
        duk_push_c_function(ctx, &CallMethod, DUK_VARARGS);
        duk_push_this(ctx);
        duk_put_prop_string(ctx, -2, kMethodHandler);
        duk_dup(ctx, 1);
        duk_put_prop_string(ctx, -2, kMethodName);
        // Accepted is true, so this reports only an exception set during HasProperty or HasMethod.
        return PushRejection(ctx, true, "", name);
    }
    // An unknown name reads as undefined, as on an ordinary object.
    duk_push_undefined(ctx);
    return PushRejection(ctx, true, "", name);
}

duk_ret_t TrapGet(duk_context* ctx) { return Finish(ctx, GetImpl(ctx)); }

// set(target, key, value, receiver)
Step SetImpl(duk_context* ctx) {
    if (duk_is_symbol(ctx, 1)) return PushError(ctx, "a plug-in object has no symbol properties");
    NPObject* object = ThisObject(ctx);
    if (!object) return NoObject(ctx);
    std::string name;
    const NPIdentifier id = KeyIdentifier(ctx, 1, name);
    NPVariant value;
    // The variant is released right after the call, so the plug-in keeps the value only by
    // retaining or copying it.
    ToVariant(ctx, 2, value);
    ClearException();
    const bool ok = SetProperty(nullptr, object, id, &value);
    ReleaseVariantValue(&value);
    const Step step = PushRejection(ctx, ok, "setting", name);
    // The set trap reports success with true.
    if (step == Step::kValue) duk_push_true(ctx);
    return step;
}

duk_ret_t TrapSet(duk_context* ctx) { return Finish(ctx, SetImpl(ctx)); }

// has(target, key)
Step HasImpl(duk_context* ctx) {
    NPObject* object = ThisObject(ctx);
    if (!object) return NoObject(ctx);
    bool has = false;
    if (!duk_is_symbol(ctx, 1)) {
        std::string name;
        const NPIdentifier id = KeyIdentifier(ctx, 1, name);
        // Symbol keys are never present.
        has = HasProperty(nullptr, object, id) || HasMethod(nullptr, object, id);
    }
    duk_push_boolean(ctx, has);
    return Step::kValue;
}

duk_ret_t TrapHas(duk_context* ctx) { return Finish(ctx, HasImpl(ctx)); }

// deleteProperty(target, key): the plug-in's answer, as `delete` reports it.
Step DeleteImpl(duk_context* ctx) {
    NPObject* object = ThisObject(ctx);
    if (!object) return NoObject(ctx);
    bool removed = false;
    if (!duk_is_symbol(ctx, 1)) {
        std::string name;
        const NPIdentifier id = KeyIdentifier(ctx, 1, name);
        removed = RemoveProperty(nullptr, object, id);
    }
    duk_push_boolean(ctx, removed);
    return Step::kValue;
}

duk_ret_t TrapDelete(duk_context* ctx) { return Finish(ctx, DeleteImpl(ctx)); }

// ownKeys(target): the names the plug-in enumerates, if it does.
Step OwnKeysImpl(duk_context* ctx) {
    NPObject* object = ThisObject(ctx);
    if (!object) return NoObject(ctx);
    duk_push_array(ctx);
    NPIdentifier* names = nullptr;
    uint32_t count = 0;
    // When the plug-in cannot enumerate, the key list is empty. Integer identifiers have no name
    // and are left out.
    if (!Enumerate(nullptr, object, &names, &count)) return Step::kValue;
    duk_uarridx_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (const auto name = IdentifierName(names[i])) {
            const std::string text = FromUtf8(name->data(), name->size());
            duk_push_lstring(ctx, text.data(), text.size());
            duk_put_prop_index(ctx, -2, next++);
        }
    }
    MemFree(names);
    return Step::kValue;
}

duk_ret_t TrapOwnKeys(duk_context* ctx) { return Finish(ctx, OwnKeysImpl(ctx)); }

// A method read from a proxy, called: invoke on the plug-in object.
Step CallImpl(duk_context* ctx) {
    const duk_idx_t argc = duk_get_top(ctx);
    // Stack trace: [fn] then [fn, handler] then [fn, handler, id], and pop_2 leaves [fn]. Reading
    // the name gives [fn, name], and replace leaves [name] above the arguments.
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kMethodHandler);
    duk_get_prop_string(ctx, -1, kProxyId);
    NPObject* object = ProxiedObject(duk_get_number_default(ctx, -1, 0));
    duk_pop_2(ctx);
    duk_get_prop_string(ctx, -1, kMethodName);
    duk_replace(ctx, -2);
    if (!object) return NoObject(ctx);
    std::string name;
    const NPIdentifier id = KeyIdentifier(ctx, -1, name);
    duk_pop(ctx);

    // The arguments sit at indexes 0..argc-1, below anything pushed since. Their variants are
    // released once Invoke returns.
    std::vector<NPVariant> args(static_cast<size_t>(argc));
    for (duk_idx_t i = 0; i < argc; ++i) ToVariant(ctx, i, args[static_cast<size_t>(i)]);
    NPVariant result;
    ClearException();
    const bool ok = Invoke(nullptr, object, id, args.data(), static_cast<uint32_t>(argc), &result);
    for (NPVariant& arg : args) ReleaseVariantValue(&arg);
    const Step step = PushRejection(ctx, ok, "the call to", name);
    if (step == Step::kValue) PushVariant(ctx, result);
    ReleaseVariantValue(&result);
    return step;
}

duk_ret_t CallMethod(duk_context* ctx) { return Finish(ctx, CallImpl(ctx)); }

// The proxy handler was collected (or the heap is going): drop the reference it held.
duk_ret_t FinalizeHandler(duk_context* ctx) {
    // Argument 0 is the handler. If ReleaseScriptReferences already took the entry, nothing is
    // released a second time.
    duk_get_prop_string(ctx, 0, kProxyId);
    const double id = duk_get_number_default(ctx, -1, 0);
    duk_pop(ctx);
    const auto found = proxies.find(id);
    if (found == proxies.end()) return 0;
    NPObject* object = found->second;
    // The entry is erased before the release, because the release may run plug-in code that comes
    // back into this map.
    proxies.erase(found);
    ReleaseObject(object);
    return 0;
}

// ---- Script objects seen from the plug-in ------------------------------------------------

void PushScriptObjects(duk_context* ctx) {
    // The table sits in the global stash, which script code cannot reach.
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, kScriptObjects);
    duk_remove(ctx, -2);
}

void PushKeyText(duk_context* ctx, double key) {
    char text[32];
    // A whole number prints without a fraction: key 3 gives "3".
    snprintf(text, sizeof(text), "%.0f", key);
    duk_push_string(ctx, text);
}

void PushScriptValue(duk_context* ctx, const ScriptObject* object) {
    PushScriptObjects(ctx);
    PushKeyText(ctx, object->key);
    duk_get_prop(ctx, -2);
    duk_remove(ctx, -2);
}

// Pushes a name as Duktape keeps it.
void PushName(duk_context* ctx, NPIdentifier identifier) {
    if (const auto number = IdentifierNumber(identifier)) {
        duk_push_int(ctx, *number);
        return;
    }
    const std::string name = IdentifierName(identifier).value_or(std::string());
    const std::string text = FromUtf8(name.data(), name.size());
    duk_push_lstring(ctx, text.data(), text.size());
}

// The parameter block passes through duk_safe_call's data pointer. `answer` carries the result
// back out.
struct ScriptCall {
    enum Op { kHasMethod, kInvoke, kInvokeDefault, kHasProperty, kGet, kSet, kRemove, kForget };
    Op op;
    ScriptObject* object;
    NPIdentifier name;
    const NPVariant* args;
    uint32_t count;
    NPVariant* result;
    bool answer;
};

// Runs inside duk_safe_call: a script error lands there, with no C++ frame in between.
duk_ret_t RunScriptCall(duk_context* ctx, void* data) {
    auto& call = *static_cast<ScriptCall*>(data);
    // Deleting the stash slot drops the host's hold on the value, so the heap can collect it.
    if (call.op == ScriptCall::kForget) {
        PushScriptObjects(ctx);
        PushKeyText(ctx, call.object->key);
        duk_del_prop(ctx, -2);
        call.answer = true;
        return 0;
    }
    PushScriptValue(ctx, call.object);
    // `self` is the absolute index of the wrapped value for every operation below.
    const duk_idx_t self = duk_get_top_index(ctx);
    switch (call.op) {
        case ScriptCall::kHasMethod:
            PushName(ctx, call.name);
            duk_get_prop(ctx, self);
            call.answer = duk_is_callable(ctx, -1);
            break;
        case ScriptCall::kInvoke:
        case ScriptCall::kInvokeDefault:
            if (call.op == ScriptCall::kInvoke) {
                PushName(ctx, call.name);
                duk_get_prop(ctx, self);
                // duk_pcall_method expects the function, then `this`, then the arguments. Invoke
                // calls the named property with the object as `this`. InvokeDefault calls the
                // object itself with `this` undefined. Either way, a non-callable function slot
                // leaves `answer` false.
                duk_dup(ctx, self);
            } else {
                duk_dup(ctx, self);
                duk_push_undefined(ctx);
            }
            if (!duk_is_callable(ctx, -2)) break;
            for (uint32_t i = 0; i < call.count; ++i) PushVariant(ctx, call.args[i]);
            // A script exception gives false; its error value stays on the stack until the safe
            // call's return value is popped.
            if (duk_pcall_method(ctx, static_cast<duk_idx_t>(call.count)) != DUK_EXEC_SUCCESS)
                break;
            ToVariant(ctx, -1, *call.result);
            call.answer = true;
            break;
        case ScriptCall::kHasProperty:
            PushName(ctx, call.name);
            // This also counts inherited properties.
            call.answer = duk_has_prop(ctx, self);
            break;
        case ScriptCall::kGet:
            PushName(ctx, call.name);
            duk_get_prop(ctx, self);
            // A missing property comes back as Void, and the read still succeeds.
            ToVariant(ctx, -1, *call.result);
            call.answer = true;
            break;
        case ScriptCall::kSet:
            PushName(ctx, call.name);
            PushVariant(ctx, call.args[0]);
            duk_put_prop(ctx, self);
            call.answer = true;
            break;
        case ScriptCall::kRemove:
            PushName(ctx, call.name);
            call.answer = duk_del_prop(ctx, self);
            break;
        case ScriptCall::kForget:
            break;
    }
    return 0;
}

// The call is made with one return value, so either the callback's undefined or the error is left,
// and exactly one value is popped. `result` starts as Void and is released on error, so a failed
// call leaves it empty.
bool RunScript(ScriptCall call) {
    if (!heap) return false;
    call.answer = false;
    if (call.result) VoidToNPVariant(*call.result);
    if (duk_safe_call(heap, &RunScriptCall, &call, 0, 1) != DUK_EXEC_SUCCESS) {
        if (call.result) ReleaseVariantValue(call.result);
        call.answer = false;
    }
    duk_pop(heap);
    return call.answer;
}

ScriptObject* AsScript(NPObject* object) { return reinterpret_cast<ScriptObject*>(object); }

// Reached through the class's allocate entry; NewScriptObject assigns the key afterwards.
NPObject* AllocateScriptObject(NPP, NPClass*) {
    return reinterpret_cast<NPObject*>(new ScriptObject{});
}

void DeallocateScriptObject(NPObject* object) {
    // The stash slot is deleted while the bridge is attached; after DetachBridge, RunScript
    // returns false and only the memory is freed.
    RunScript({ScriptCall::kForget, AsScript(object), nullptr, nullptr, 0, nullptr, false});
    delete AsScript(object);
}

bool ScriptHasMethod(NPObject* object, NPIdentifier name) {
    return RunScript({ScriptCall::kHasMethod, AsScript(object), name, nullptr, 0, nullptr, false});
}

bool ScriptInvoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
                  NPVariant* result) {
    return RunScript({ScriptCall::kInvoke, AsScript(object), name, args, count, result, false});
}

bool ScriptInvokeDefault(NPObject* object, const NPVariant* args, uint32_t count,
                         NPVariant* result) {
    return RunScript(
        {ScriptCall::kInvokeDefault, AsScript(object), nullptr, args, count, result, false});
}

bool ScriptHasProperty(NPObject* object, NPIdentifier name) {
    return RunScript(
        {ScriptCall::kHasProperty, AsScript(object), name, nullptr, 0, nullptr, false});
}

bool ScriptGetProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
    return RunScript({ScriptCall::kGet, AsScript(object), name, nullptr, 0, result, false});
}

bool ScriptSetProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
    return RunScript({ScriptCall::kSet, AsScript(object), name, value, 1, nullptr, false});
}

bool ScriptRemoveProperty(NPObject* object, NPIdentifier name) {
    return RunScript({ScriptCall::kRemove, AsScript(object), name, nullptr, 0, nullptr, false});
}

// The entries in NPClass order: version, allocate, deallocate, invalidate (none), hasMethod,
// invoke, invokeDefault, hasProperty, getProperty, setProperty, removeProperty, enumerate (none),
// construct (none).
NPClass scriptObjectClass = {NP_CLASS_STRUCT_VERSION,
                             &AllocateScriptObject,
                             &DeallocateScriptObject,
                             nullptr,
                             &ScriptHasMethod,
                             &ScriptInvoke,
                             &ScriptInvokeDefault,
                             &ScriptHasProperty,
                             &ScriptGetProperty,
                             &ScriptSetProperty,
                             &ScriptRemoveProperty,
                             nullptr,
                             nullptr};

// Wraps the script value at `index` into a new host object (one reference, the caller's).
NPObject* NewScriptObject(duk_context* ctx, duk_idx_t index) {
    NPObject* object = CreateObject(nullptr, &scriptObjectClass);
    if (!object) return nullptr;
    // The index is normalised before the pushes below would shift a relative index.
    const duk_idx_t value = duk_normalize_index(ctx, index);
    AsScript(object)->key = nextScriptKey++;
    PushScriptObjects(ctx);
    PushKeyText(ctx, AsScript(object)->key);
    duk_dup(ctx, value);
    // Stores stash[key] = value, with the table at -3 beneath the key and the copy.
    duk_put_prop(ctx, -3);
    duk_pop(ctx);
    return object;
}

// Whole numbers within the int32 range qualify. 3.0 becomes Int32, while 2^31, 0.5 and NaN stay
// doubles. Negative zero is excluded so that its sign survives as a double.
bool IsInt32(double number) {
    return number >= INT32_MIN && number <= INT32_MAX && std::trunc(number) == number &&
           !(number == 0 && std::signbit(number));
}

}  // namespace

void AttachBridge(duk_context* ctx) {
    heap = ctx;
    duk_push_global_stash(ctx);
    // Each heap gets a fresh, empty table.
    duk_push_object(ctx);
    duk_put_prop_string(ctx, -2, kScriptObjects);
    duk_pop(ctx);
}

void ReleaseScriptReferences() {
    // Releasing may run plug-in code that releases further objects: take the list first.
    std::unordered_map<double, NPObject*> held;
    // Once the list is swapped out, proxies is empty, so handler finalizers that run later find
    // nothing to release.
    held.swap(proxies);
    for (const auto& entry : held) ReleaseObject(entry.second);
}

void DetachBridge() { heap = nullptr; }

// Script objects are recognised by their class record.
bool IsScriptObject(const NPObject* object) { return object->_class == &scriptObjectClass; }

void PushAdoptedObject(duk_context* ctx, NPObject* object) {
    // The proxy adopts the caller's reference; no extra retain is taken here.
    const double id = nextProxyId++;
    proxies.emplace(id, object);
    duk_push_object(ctx);  // target: carries the id for ToVariant
    duk_push_number(ctx, id);
    duk_put_prop_string(ctx, -2, kProxyId);
    duk_push_object(ctx);  // handler: owns the reference, kept alive by bound methods too
    duk_push_number(ctx, id);
    duk_put_prop_string(ctx, -2, kProxyId);
    const struct {
        const char* name;
        duk_c_function trap;
        duk_idx_t args;
    } traps[] = {{"get", &TrapGet, 3},
                 {"set", &TrapSet, 4},
                 {"has", &TrapHas, 2},
                 {"deleteProperty", &TrapDelete, 2},
                 {"ownKeys", &TrapOwnKeys, 1}};
    for (const auto& trap : traps) {
        duk_push_c_function(ctx, trap.trap, trap.args);
        duk_put_prop_string(ctx, -2, trap.name);
    }
    // The finalizer sits on the handler, which the proxy and every method function read from it
    // refer to. The reference is dropped only when all of them are collected or the heap is
    // destroyed.
    duk_push_c_function(ctx, &FinalizeHandler, 2);
    duk_set_finalizer(ctx, -2);
    // This consumes the target and the handler, leaving only the proxy on the stack.
    duk_push_proxy(ctx, 0);
}

void PushVariant(duk_context* ctx, const NPVariant& variant) {
    switch (variant.type) {
        case NPVariantType_Void:
            duk_push_undefined(ctx);
            return;
        case NPVariantType_Null:
            duk_push_null(ctx);
            return;
        case NPVariantType_Bool:
            duk_push_boolean(ctx, variant.value.boolValue);
            return;
        case NPVariantType_Int32:
            duk_push_int(ctx, variant.value.intValue);
            return;
        case NPVariantType_Double:
            duk_push_number(ctx, variant.value.doubleValue);
            return;
        case NPVariantType_String: {
            const NPString& s = variant.value.stringValue;
            // A null character pointer is treated as an empty string.
            const std::string text = FromUtf8(s.UTF8Characters ? s.UTF8Characters : "",
                                              s.UTF8Characters ? s.UTF8Length : 0);
            duk_push_lstring(ctx, text.data(), text.size());
            return;
        }
        case NPVariantType_Object: {
            NPObject* object = variant.value.objectValue;
            if (!object) {
                duk_push_null(ctx);
            } else if (object->_class == &scriptObjectClass) {
                // A script value comes back as itself rather than as a new wrapper.
                PushScriptValue(ctx, AsScript(object));
            } else {
                // The proxy takes its own new reference; the variant's reference stays with its
                // owner.
                PushAdoptedObject(ctx, RetainObject(object));
            }
            return;
        }
    }
    duk_push_undefined(ctx);
}

void ToVariant(duk_context* ctx, duk_idx_t index, NPVariant& variant) {
    VoidToNPVariant(variant);
    switch (duk_get_type(ctx, index)) {
        case DUK_TYPE_NULL:
            NullToNPVariant(variant);
            return;
        case DUK_TYPE_BOOLEAN:
            BoolToNPVariant(duk_get_boolean(ctx, index), variant);
            return;
        case DUK_TYPE_NUMBER: {
            const double number = duk_get_number(ctx, index);
            if (IsInt32(number))
                Int32ToNPVariant(static_cast<int32_t>(number), variant);
            else
                DoubleToNPVariant(number, variant);
            return;
        }
        case DUK_TYPE_STRING: {
            duk_size_t length = 0;
            const char* bytes = duk_get_lstring(ctx, index, &length);
            const std::string text = ToUtf8(bytes, length);
            auto* copy = static_cast<NPUTF8*>(MemAlloc(static_cast<uint32_t>(text.size() + 1)));
            // If allocation fails, the variant stays Void.
            if (!copy) return;
            memcpy(copy, text.data(), text.size());
            StringToNPVariant(copy, static_cast<uint32_t>(text.size()), variant);
            return;
        }
        case DUK_TYPE_OBJECT:
        case DUK_TYPE_LIGHTFUNC: {
            duk_get_prop_string(ctx, index, kProxyId);
            // Only a proxy made by PushAdoptedObject yields a number for this key.
            const bool proxy = duk_is_number(ctx, -1);
            const double id = duk_get_number_default(ctx, -1, 0);
            duk_pop(ctx);
            if (proxy) {
                NPObject* object = ProxiedObject(id);
                // A proxy whose reference was already released becomes Null.
                if (object)
                    ObjectToNPVariant(RetainObject(object), variant);
                else
                    NullToNPVariant(variant);
                return;
            }
            // Any other object or function is wrapped in a new ScriptObject each time it crosses,
            // holding one reference for the caller.
            if (NPObject* object = NewScriptObject(ctx, index)) ObjectToNPVariant(object, variant);
            return;
        }
        default:
            // Undefined and other types stay Void.
            return;
    }
}

}  // namespace host
