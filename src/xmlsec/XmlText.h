#pragma once

#include <string>
#include <xercesc/util/XercesDefs.hpp>

// Conversions between the system's 8-bit UTF-8 text and the XML libraries' 16-bit text.
// Need an initialised XML parser library; any thread.

using XmlString = std::basic_string<XMLCh>;

// UTF-8 form of `text`; null gives "". Raises the library's TranscodingException for text
// that is not valid UTF-16.
std::string XmlToUtf8(const XMLCh* text);

// 16-bit form of the UTF-8 `text`. Raises the library's TranscodingException for bytes that
// are not UTF-8.
XmlString Utf8ToXml(const std::string& text);
