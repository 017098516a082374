/*
 * Stands in for the browser side of the plug-in API in unit tests. Memory goes through
 * malloc/free, with a counter of open blocks and a switch that makes allocation fail. Identifiers
 * are interned in two maps, so the same name or number always yields the same handle. Objects are
 * made through their class with a reference count and a live-object counter, and the last
 * exception message is kept. Table() assembles the function table and Install() hands it to
 * NPEngine. All state lives at namespace level and is shared by every test in the process, so a
 * test that changes it must restore it.
 */
#include "FakeBrowser.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "plugin/NPEngine.h"
#include "support/Logger.h"

namespace fake {

namespace {

// Unit tests never write into the real user's log; tests that read the log choose a home.
const bool kQuietLog = (Logger::SetHomeDirectory("/nonexistent/quorvex-unit-tests"), true);

// One record serves both kinds of identifier; isString says whether name or number is the
// meaningful field, and an NPIdentifier is a pointer to such a record.
struct Identifier {
    bool isString;
    std::string name;
    int32_t number;
};

// The records are owned here until program exit, so a handle never dangles and identifiers can be
// compared by pointer.
std::map<std::string, std::unique_ptr<Identifier>> strings;
std::map<int32_t, std::unique_ptr<Identifier>> numbers;
// Successful MemAlloc calls minus non-null MemFree calls; OpenAllocations reports it.
int allocations = 0;
// While set, MemAlloc answers null without counting anything.
bool failAllocations = false;
// Raised only when CreateObject succeeds, lowered when a reference count reaches zero.
int objects = 0;
std::string exception;

void* MemAlloc(uint32_t size) {
    if (failAllocations) return nullptr;
    ++allocations;
    // A zero-byte request still gets a real one-byte block, so an empty string copy (as in
    // StringToVariant("")) succeeds and its MemFree balances the counter.
    return malloc(size ? size : 1);
}

void MemFree(void* bytes) {
    // Freeing null is accepted and leaves the counter alone.
    if (!bytes) return;
    --allocations;
    free(bytes);
}

// Routed through the public Name and Number so plug-in lookups and tests get the same handles.
NPIdentifier GetStringIdentifier(const NPUTF8* name) { return Name(name); }
NPIdentifier GetIntIdentifier(int32_t number) { return Number(number); }

bool IdentifierIsString(NPIdentifier id) { return static_cast<Identifier*>(id)->isString; }

// Returns a NUL-terminated copy in counted memory that the caller must MemFree; "abc" takes 4
// bytes. Integer identifiers and failed allocation give null.
NPUTF8* UTF8FromIdentifier(NPIdentifier id) {
    const auto* identifier = static_cast<Identifier*>(id);
    if (!identifier->isString) return nullptr;
    auto* copy = static_cast<NPUTF8*>(MemAlloc(static_cast<uint32_t>(identifier->name.size() + 1)));
    if (copy) memcpy(copy, identifier->name.c_str(), identifier->name.size() + 1);
    return copy;
}

int32_t IntFromIdentifier(NPIdentifier id) { return static_cast<Identifier*>(id)->number; }

NPObject* CreateObject(NPP npp, NPClass* aClass) {
    // allocate only supplies memory (the page class leaves it uninitialised), so the class pointer
    // and a count of 1 are written here; null from allocate returns null without counting.
    NPObject* object = aClass->allocate(npp, aClass);
    if (!object) return nullptr;
    object->_class = aClass;
    object->referenceCount = 1;
    ++objects;
    return object;
}

NPObject* RetainObject(NPObject* object) {
    ++object->referenceCount;
    return object;
}

void ReleaseObject(NPObject* object) {
    // deallocate runs only when the count falls to zero.
    if (--object->referenceCount) return;
    --objects;
    object->_class->deallocate(object);
}

// Strings go back through MemFree so the allocation counter balances, and objects lose one
// reference. The variant is then made void, so a second release does nothing.
void ReleaseVariantValue(NPVariant* v) {
    if (v->type == NPVariantType_String)
        MemFree(const_cast<NPUTF8*>(v->value.stringValue.UTF8Characters));
    else if (v->type == NPVariantType_Object)
        ReleaseObject(v->value.objectValue);
    VoidToNPVariant(*v);
}

// Keeps only the latest message.
void SetException(NPObject*, const NPUTF8* message) { exception = message; }

// Copied anew at each "href" read, so SetPageAddress shows on the next read.
std::string pageAddress = "file:///tests/page.html";

// The page's window and its location in one class: "location" gives another such object,
// "href" the page's address.
NPObject* AllocatePageObject(NPP, NPClass*) {
    // Plain malloc keeps page objects out of OpenAllocations; they are tracked by LiveObjects
    // through CreateObject instead.
    return static_cast<NPObject*>(malloc(sizeof(NPObject)));
}
void DeallocatePageObject(NPObject* object) { free(object); }
bool GetPageProperty(NPObject*, NPIdentifier id, NPVariant* result);
// Only three hooks are set; every other hook stays null, which GetProperty checks for.
NPClass pageClass = [] {
    NPClass c{};
    c.structVersion = NP_CLASS_STRUCT_VERSION;
    c.allocate = &AllocatePageObject;
    c.deallocate = &DeallocatePageObject;
    c.getProperty = &GetPageProperty;
    return c;
}();

// "location" yields a fresh object of the same class whose single reference belongs to the result,
// so window.location.href works. "href" yields a counted copy freed when the variant is released.
// Other names or failed allocation give false.
bool GetPageProperty(NPObject*, NPIdentifier id, NPVariant* result) {
    const auto* identifier = static_cast<Identifier*>(id);
    if (identifier->name == "location") {
        NPObject* location = CreateObject(nullptr, &pageClass);
        if (!location) return false;
        ObjectToNPVariant(location, *result);
        return true;
    }
    if (identifier->name != "href") return false;
    auto* copy = static_cast<NPUTF8*>(MemAlloc(static_cast<uint32_t>(pageAddress.size() + 1)));
    if (!copy) return false;
    memcpy(copy, pageAddress.c_str(), pageAddress.size() + 1);
    StringToNPVariant(copy, static_cast<uint32_t>(pageAddress.size()), *result);
    return true;
}

NPError GetValue(NPP npp, NPNVariable variable, void* value) {
    // Only the window object is offered; each call makes a new one and hands its reference to the
    // caller.
    if (variable != NPNVWindowNPObject) return NPERR_GENERIC_ERROR;
    NPObject* window = CreateObject(npp, &pageClass);
    *static_cast<NPObject**>(value) = window;
    return window ? NPERR_NO_ERROR : NPERR_OUT_OF_MEMORY_ERROR;
}

bool GetProperty(NPP, NPObject* object, NPIdentifier name, NPVariant* result) {
    // Voided first so a false answer, or a class without getProperty, leaves a void result.
    VoidToNPVariant(*result);
    return object->_class->getProperty && object->_class->getProperty(object, name, result);
}

}  // namespace

void SetPageAddress(const std::string& url) { pageAddress = url; }

// Every entry not set here is null; version carries the chosen minor version.
NPNetscapeFuncs Table(uint16_t minor) {
    NPNetscapeFuncs f{};
    f.size = sizeof(NPNetscapeFuncs);
    f.version = minor;
    f.memalloc = &MemAlloc;
    f.memfree = &MemFree;
    f.getstringidentifier = &GetStringIdentifier;
    f.getintidentifier = &GetIntIdentifier;
    f.identifierisstring = &IdentifierIsString;
    f.utf8fromidentifier = &UTF8FromIdentifier;
    f.intfromidentifier = &IntFromIdentifier;
    f.createobject = &CreateObject;
    f.retainobject = &RetainObject;
    f.releaseobject = &ReleaseObject;
    f.releasevariantvalue = &ReleaseVariantValue;
    f.setexception = &SetException;
    f.getvalue = &GetValue;
    f.getproperty = &GetProperty;
    return f;
}

void Install(uint16_t minor) {
    const NPNetscapeFuncs table = Table(minor);
    // Both the table and the engine are locals; as the header states, the entries are copied into
    // NPNFuncs, so they outlive this call.
    NPEngine copied(&table);
}

NPIdentifier Name(const std::string& name) {
    // operator[] creates an empty slot on first use, which is filled once; Name("x") twice gives
    // one handle.
    auto& slot = strings[name];
    if (!slot) slot.reset(new Identifier{true, name, 0});
    return slot.get();
}

NPIdentifier Number(int32_t number) {
    // A separate map, so Number(3) and Name("3") are different handles.
    auto& slot = numbers[number];
    if (!slot) slot.reset(new Identifier{false, "", number});
    return slot.get();
}

int OpenAllocations() { return allocations; }

void FailAllocations(bool fail) { failAllocations = fail; }

int LiveObjects() { return objects; }

std::string TakeException() {
    std::string taken;
    // The swap leaves the message empty, so a second call returns "".
    taken.swap(exception);
    return taken;
}

}  // namespace fake
