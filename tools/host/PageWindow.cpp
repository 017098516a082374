/*
 * Builds the page's window object from two static NPClass records that answer only hasProperty and
 * getProperty. Reading "location" from a window creates a new location object each time. The
 * location answers "href", "protocol" and "host" by slicing the one stored address string, so a
 * SetPageAddress call is seen by every later read. String results are copied into MemAlloc memory,
 * as NPVariant strings are expected to be.
 */
#include "host/PageWindow.h"

#include <cstring>

#include "host/BrowserTable.h"

namespace host {

namespace {

// A function-local static, so the address exists on first use from any function; it starts empty.
std::string& Address() {
    static std::string address;
    return address;
}

// "scheme:" and "host[:port]" of the address, as a browser's location shows them.
std::string Protocol() {
    // Everything up to and including the first colon: "abc:rest" gives "abc:". An address with no
    // colon gives an empty string.
    const auto colon = Address().find(':');
    return colon == std::string::npos ? std::string() : Address().substr(0, colon + 1);
}

std::string Host() {
    const auto start = Address().find("://");
    if (start == std::string::npos) return std::string();
    const std::string rest = Address().substr(start + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

// The copy holds the terminating NUL, but the variant's length leaves it out. When allocation
// fails, `result` is not touched and the getter reports failure.
bool ReturnText(const std::string& text, NPVariant* result) {
    auto* copy = static_cast<NPUTF8*>(MemAlloc(static_cast<uint32_t>(text.size() + 1)));
    if (!copy) return false;
    memcpy(copy, text.c_str(), text.size() + 1);
    StringToNPVariant(copy, static_cast<uint32_t>(text.size()), *result);
    return true;
}

// Integer identifiers have no name, so they never match.
bool IsName(NPIdentifier name, const char* wanted) {
    const auto text = IdentifierName(name);
    return text && *text == wanted;
}

bool LocationHas(NPObject*, NPIdentifier name) {
    return IsName(name, "href") || IsName(name, "protocol") || IsName(name, "host");
}

bool LocationGet(NPObject*, NPIdentifier name, NPVariant* result) {
    if (IsName(name, "href")) return ReturnText(Address(), result);
    if (IsName(name, "protocol")) return ReturnText(Protocol(), result);
    if (IsName(name, "host")) return ReturnText(Host(), result);
    return false;
}

// All other class entries stay null.
NPClass MakeClass(NPHasPropertyFunctionPtr has, NPGetPropertyFunctionPtr get) {
    NPClass c{};
    c.structVersion = NP_CLASS_STRUCT_VERSION;
    c.hasProperty = has;
    c.getProperty = get;
    return c;
}

NPClass& LocationClass() {
    static NPClass c = MakeClass(&LocationHas, &LocationGet);
    return c;
}

bool WindowHas(NPObject*, NPIdentifier name) { return IsName(name, "location"); }

bool WindowGet(NPObject*, NPIdentifier name, NPVariant* result) {
    if (!IsName(name, "location")) return false;
    // Created with a null instance; the single reference it starts with passes to the caller
    // through `result`.
    NPObject* location = CreateObject(nullptr, &LocationClass());
    if (!location) return false;
    ObjectToNPVariant(location, *result);
    return true;
}

NPClass& WindowClass() {
    static NPClass c = MakeClass(&WindowHas, &WindowGet);
    return c;
}

}  // namespace

void SetPageAddress(const std::string& url) { Address() = url; }

const std::string& PageAddress() { return Address(); }

NPObject* NewWindowObject(NPP npp) { return CreateObject(npp, &WindowClass()); }

}  // namespace host
