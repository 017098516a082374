/*
 * Converts text between Xerces' XMLCh form and UTF-8 with Xerces' transcoders; null or empty input
 * returns empty without transcoding.
 */
#include "xmlsec/XmlText.h"

#include <xercesc/util/TransService.hpp>

namespace {
const char kUtf8[] = "UTF-8";
}  // namespace

std::string XmlToUtf8(const XMLCh* text) {
    if (text == nullptr || *text == 0) return std::string();
    xercesc::TranscodeToStr utf8(text, kUtf8);
    // The string is built from length(), not from a terminator, so zero bytes inside the text are
    // kept.
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

XmlString Utf8ToXml(const std::string& text) {
    if (text.empty()) return XmlString();
    xercesc::TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                   kUtf8);
    return XmlString(wide.str(), wide.length());
}
