#pragma once

#include <map>
#include <string>
#include <variant>

#include "platform/npapi/NPRuntime.h"

// Binds script property names to data members of the object that owns the mapper, for
// reading and writing. Names are stored upper-cased; lookups take upper-cased names.
// The mapper does not own the members; they must outlive it (they are fields of the same
// object). Not copyable: the addresses belong to one object. Main thread only.
class PropertyMapper {
public:
    PropertyMapper() = default;
    PropertyMapper(const PropertyMapper&) = delete;
    PropertyMapper& operator=(const PropertyMapper&) = delete;

    // Binds a UTF-8 text member; a name already bound keeps its first binding.
    void AddString(const char* name, std::string* member);
    // Binds a 32-bit integer member; a name already bound keeps its first binding.
    void AddInt(const char* name, int* member);

    bool HasProperty(const std::string& upperName) const;
    // Text: a string variant with a copy made by NPN_MemAlloc (the browser frees it);
    // integer: an int32 variant. False for an unbound name, or when the copy fails.
    bool GetProperty(const std::string& upperName, NPVariant* result) const;
    // Text: the text of a string value, the empty text for any other value; true.
    // Integer: first 0, then an int32 value or a double truncated toward zero, true; any
    // other value (or a double no int holds) leaves 0 and answers false.
    // False for an unbound name.
    bool SetProperty(const std::string& upperName, const NPVariant* value);

private:
    using Member = std::variant<std::string*, int*>;
    std::map<std::string, Member> members_;
};
