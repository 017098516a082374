/*
 * Looks up members by upper-cased name and converts between their values and variants, choosing
 * the conversion by whether the stored pointer is a std::string* or an int*.
 */
#include "plugin/PropertyMapper.h"

#include "plugin/NPUtils.h"

void PropertyMapper::AddString(const char* name, std::string* member) {
    // std::map::emplace does not replace an existing key, so a repeated name keeps its first
    // pointer.
    members_.emplace(NPUtils::UpperCase(name), member);
}

void PropertyMapper::AddInt(const char* name, int* member) {
    members_.emplace(NPUtils::UpperCase(name), member);
}

bool PropertyMapper::HasProperty(const std::string& upperName) const {
    return members_.count(upperName) != 0;
}

bool PropertyMapper::GetProperty(const std::string& upperName, NPVariant* result) const {
    const auto found = members_.find(upperName);
    if (found == members_.end()) return false;
    if (const auto* text = std::get_if<std::string*>(&found->second))
        return NPUtils::StringToVariant(**text, result);
    // The variant holds int* whenever it does not hold std::string*, so std::get cannot throw
    // here.
    Int32ToNPVariant(*std::get<int*>(found->second), *result);
    return true;
}

bool PropertyMapper::SetProperty(const std::string& upperName, const NPVariant* value) {
    const auto found = members_.find(upperName);
    if (found == members_.end()) return false;
    if (const auto* text = std::get_if<std::string*>(&found->second)) {
        NPUtils::VariantToString(value, **text);
        return true;
    }
    int& number = *std::get<int*>(found->second);
    // Zeroed first because VariantToInt leaves the int untouched on failure, so a rejected write
    // reads back as 0.
    number = 0;
    return NPUtils::VariantToInt(value, number);
}
