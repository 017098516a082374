#pragma once

// The node paths of encryption: which elements of a document encryptX encrypts. Part of the
// engine unit. Main thread only.
//
// A path list is a text of tokens, each ended by ";": a decimal index (as atoi reads it) or
// "X". It is read as if "0;" stood in front of it, from the document element: an index
// moves that many element siblings forward and then, unless the next token begins with
// "X", down to the first child element; "X" selects the current element. After an "X" the
// next path starts again at the first child element of the document element of the tree
// as it then is (an encrypted element counts as the EncryptedData that replaced it), so
// "0;X;0;X;" selects the same position twice. "X;" alone selects the document element.
// Text after the last ";" is ignored.

#include <functional>
#include <string>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

// Walks `nodePaths` over `document` and calls `select` with each selected element in
// order; `select` may replace the element in the tree. Returns the number of elements
// selected, or -1 as soon as a path reaches its "X" without an element (an index past the
// last sibling, a step down from an element without child elements, a document without
// a document element). Raises what `select` raises.
int WalkEncryptionPaths(xercesc::DOMDocument* document, const std::string& nodePaths,
                        const std::function<void(xercesc::DOMElement*)>& select);
