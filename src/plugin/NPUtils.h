#pragma once

#include <string>
#include <string_view>

#include "platform/npapi/NPRuntime.h"

// Conversions between browser values and 8-bit UTF-8 text. Main thread only.
namespace NPUtils {

// The bytes of a string variant where they lie (by its stated length, NULs included), valid
// while the variant is; a null variant or any other type gives the empty text.
std::string_view VariantText(const NPVariant* variant);

// `text` becomes a copy of VariantText(variant).
void VariantToString(const NPVariant* variant, std::string& text);

// `number` becomes the integer of an int32 variant, or of a double variant truncated
// toward zero. False for any other type, and for a double that no int can hold
// (NaN, infinities, out of range), which would make the conversion undefined.
bool VariantToInt(const NPVariant* variant, int& number);

// Makes `variant` a string variant holding a copy of `text` made with NPN_MemAlloc;
// the browser owns and frees the copy. Returns false, leaving the variant void, when the
// browser cannot allocate it.
bool StringToVariant(std::string_view text, NPVariant* variant);

// `text` becomes the upper-cased name of a string identifier (ASCII letters only, so
// names match without regard to case); empty for an integer identifier or when the
// browser has no name. The browser's copy of the name is freed.
void NPIdentifierToString(NPIdentifier identifier, std::string& text);

// ASCII upper-casing, the form in which every registered name is stored.
std::string UpperCase(std::string text);

}  // namespace NPUtils
