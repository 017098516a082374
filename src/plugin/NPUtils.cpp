/*
 * Converts between NPAPI variants, identifiers and std::string text for the script objects.
 * VariantText is the single reader behind VariantToString. StringToVariant copies text into memory
 * from NPN_MemAlloc so the browser can free it. NPIdentifierToString passes names through
 * UpperCase so that they match the upper-cased keys PropertyMapper stores.
 */
#include "plugin/NPUtils.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "plugin/BrowserFuncs.h"

namespace NPUtils {

std::string_view VariantText(const NPVariant* variant) {
    if (!variant || variant->type != NPVariantType_String) return {};
    const NPString& s = variant->value.stringValue;
    // A string variant whose character pointer is null gives the empty view rather than a view
    // over null.
    return s.UTF8Characters ? std::string_view(s.UTF8Characters, s.UTF8Length) : std::string_view();
}

void VariantToString(const NPVariant* variant, std::string& text) {
    text.assign(VariantText(variant));
}

bool VariantToInt(const NPVariant* variant, int& number) {
    if (!variant) return false;
    if (variant->type == NPVariantType_Int32) {
        number = variant->value.intValue;
        return true;
    }
    if (variant->type != NPVariantType_Double) return false;
    // Truncation comes before the range check: -3.7 becomes -3, and 2147483647.9 becomes
    // 2147483647 and passes, while -2147483649.0 fails.
    const double truncated = std::trunc(variant->value.doubleValue);
    // Both bounds are exact doubles; NaN fails both comparisons.
    if (!(truncated >= static_cast<double>(INT32_MIN) &&
          truncated <= static_cast<double>(INT32_MAX)))
        return false;
    number = static_cast<int>(truncated);
    return true;
}

bool StringToVariant(std::string_view text, NPVariant* variant) {
    // Voiding first means every false return leaves the variant void rather than with stale
    // contents.
    VoidToNPVariant(*variant);
    // NPN_MemAlloc and NPString take uint32_t lengths, so longer text cannot be represented at
    // all.
    if (text.size() > UINT32_MAX) return false;
    // One byte at least, so that a null answer always means the browser is out of memory.
    void* bytes = NPN_MemAlloc(text.empty() ? 1 : static_cast<uint32_t>(text.size()));
    if (!bytes) return false;
    memcpy(bytes, text.data(), text.size());
    StringToNPVariant(static_cast<const NPUTF8*>(bytes), static_cast<uint32_t>(text.size()),
                      *variant);
    return true;
}

void NPIdentifierToString(NPIdentifier identifier, std::string& text) {
    text.clear();
    // The unique_ptr with NPN_MemFree frees the browser's copy on every path, including when
    // UpperCase throws while copying.
    std::unique_ptr<NPUTF8, void (*)(void*)> name(NPN_UTF8FromIdentifier(identifier), &NPN_MemFree);
    if (name) text = UpperCase(name.get());
}

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace NPUtils
