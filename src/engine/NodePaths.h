#pragma once

// The node-path language: short texts that walk a DOM tree by position and mark the
// elements a signature references. Part of the engine unit (QvexCode.h includes this
// header). Main thread only.
//
// A path is a list of tokens, each ended by ";". "X" marks the current element; any other
// token is a number k (as atoi reads it) that moves k elements forward among the current
// element's following siblings, followed by a step down to the first child element unless
// the walk ends there or the next token begins with "X". The walk starts at the root as if
// "0;" stood in front of the path, so the first token counts among the root's children and
// a leading "X" marks the root. A move past the last sibling or a step down from an element
// without children leaves no current element, and the path fails. An empty token, or text
// after the last ";", ends the walk.

#include <cstdint>
#include <string>
#include <xercesc/util/XercesDefs.hpp>

class DSIGSignature;
class IDGenerator;

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

// Interprets `nodePath` over the element tree under `root` (an element of `doc`) and, for
// each marked element, takes the next Id, ids.GetItem(idCounter), and increments
// `idCounter` (shared by the paths of one operation). The form is the first of the bits
// QVEX_OPTION_DETACHED, QVEX_OPTION_ENVELOPED, QVEX_OPTION_ENVELOPING set in `outputType`:
// - detached: the element gets the attribute `idAttributeName` = Id and `signature` a
//   reference to "#Id" with `digestMethod` (a digest URI) and no transform; marking the
//   root fails the path. The walk goes on from the root's first child element.
// - enveloped: the root gets a reference to "" (the whole document), any other element the
//   attribute and a reference to "#Id"; both references get the enveloped-signature and
//   Canonical XML 1.0 transforms. The walk goes on from the marked element. Where the walk
//   ends, `signatureElement` (may be null) becomes the last child; when the path fails it
//   goes to the root instead, so the document never loses its signature.
// - enveloping: the attribute and a reference to "#Id" without transforms. The walk goes on
//   from the root when the next token begins with "X", else from its first child element.
// - none: nothing is marked, the Id is still used up.
// Returns true when the walk ended on an element, false when the path failed; references
// and Ids made before a failure stay. Raises the DOM and signature libraries' exceptions
// (an Id attribute name that is no XML name raises DOMException INVALID_CHARACTER_ERR).
// `doc`, `signature`, `root` and `ids` must not be null; nothing is taken over.
bool processXMLNodes(const std::string& idAttributeName, int32_t outputType,
                     xercesc::DOMDocument* doc, std::string nodePath, DSIGSignature* signature,
                     xercesc::DOMElement* signatureElement, xercesc::DOMElement* root,
                     int& idCounter, const XMLCh* digestMethod, IDGenerator& ids);
