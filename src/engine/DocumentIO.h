#pragma once

// Document input and output of the engine operations: parse an input into a DOM document
// with a readable error report, serialise a node into the result record, and the helpers
// around inputs (file extension, MIME type, XML or not, file URL form, SHA-1 digest, random
// Ids). Part of the engine unit (QvexCode.h includes this header). Main thread only.
//
// Input designator: text that is either "XML:" (upper case) followed by the document
// itself, or a file path or URL.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <xercesc/util/XercesDefs.hpp>

#include "engine/QvexRecords.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNode;
class InputSource;
class SAXParseException;
XERCES_CPP_NAMESPACE_END
class LimitedDOMParser;

// What parseXML reads `input` from: the text after "XML:" in place (system id "Quorvex"),
// else the local file or URL through QvexInputSource; `bytes` gets its size (0 when unknown).
// Null for a URL when `urls` is false. `input` must outlive the source.
std::unique_ptr<xercesc::InputSource> DocumentSource(const std::string& input, std::size_t& bytes,
                                                     bool urls = true);

// Parses `input` with `parser` (the caller's, which keeps the document: take it with
// getDocument; it stays valid while the parser lives). Switches on namespaces and entity
// reference nodes on the parser; inline text is read in place under the system id
// "Quorvex". The parse never loads external DTDs or external entities and keeps the bounds
// of LimitedDOMParser, so a hostile document cannot read local files, exhaust memory or
// make later steps run for minutes. Tells the parser the input's size (DocumentBytes).
// Returns true when the document parsed without error. Otherwise stores the first error of
// the operation in `result` (SetErrorCode) and returns false: -7 with the collected error
// report ("Error at file ..., line ..., column ..., Message: ..." per error), the XML
// library's message, the text of the bound a document broke (messages 630 to 633) or,
// when memory ran out, message 634; -8 with a DOM exception's message, 0 for a standard
// exception. Never throws. A parser that ran out of memory refuses every later parse (-7).
bool parseXML(LimitedDOMParser& parser, const std::string& input, _QUORVEX_RESULT& result);

// Serialises `node` with the library's default serializer into result.cXML (new[] of at
// least the length + 5 bytes, NUL after the last byte) and result.xmlLength; an earlier cXML
// is not released. `encoding` names the output encoding (null: the serializer's default,
// UTF-8). `expectedBytes`, the size of the document the node came from when known (see
// LimitedDOMParser::DocumentBytes), sizes the buffer, so that a large document is written
// once and never copied. Raises the library's exceptions; a write the serializer gives up on
// raises DOMLSException SERIALIZE_ERR and leaves the result unchanged.
void getXMLResult(xercesc::DOMNode* node, const XMLCh* encoding, _QUORVEX_RESULT& result,
                  std::size_t expectedBytes = 0);

// getXMLResult of `element` alone in UTF-8 between the bytes `before` and `after`: an
// element put into a document that was never made a DOM.
void getXMLResultBetween(xercesc::DOMElement* element, std::string_view before,
                         std::string_view after, _QUORVEX_RESULT& result);

// "Error at file <system id>\r\nline <n>\r\ncolumn <n>\r\nMessage: <text>".
std::string printErrorMsg(const xercesc::SAXParseException& exc);

// The text after the last "." of `path`, or the whole text when it holds none.
std::string extractFileExt(const std::string& path);

// The MIME type of the file extension of `path` (any case), or "Unknown".
std::string getMimeType(const std::string& path);

// Whether `input` begins with "XML:" or ends with ".xml", in any letter case.
bool isXMLFile(const std::string& input);

// Turns a local path into a file URL in place: backslashes become "/", bytes a URL path
// cannot hold (anything but letters, digits and -._~!$&'()*+,;=:@/) become %XX escapes, and
// "file:///" goes in front. Texts beginning "http://", "https://", "ftp://" or "file:///"
// (any case) stay as they are; "file://" without the third slash gains it.
void fixFileUrl(std::string& url);

// The 20-byte SHA-1 digest, by the installed crypto provider, of the document of an inline
// designator or of the file's bytes. A file that cannot be opened or read gives the digest
// of what was read (of nothing when it did not open); `complete`, when given, tells whether
// the whole file was read.
std::vector<unsigned char> makeDigestFromFile(const std::string& input, bool* complete = nullptr);

// A random Id text of 36 characters in the shape of a UUID, "xxxxxxxx-0000-0000-xxxx-
// xxxx00000000" (lower-case hex digits), from the C library's generator, which the first
// call seeds with the time.
std::string MakeUuidString();
