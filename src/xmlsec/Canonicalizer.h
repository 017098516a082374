#pragma once
// Canonical XML 1.0 and Exclusive XML Canonicalization 1.0 of a whole document or of one
// element with its descendants, as the signature library makes them (the rules are
// CanonicalWriter's), but made in one walk: no ancestor walk per node (only the apex's
// ancestors, once), no allocation per node and UTF-16 turned into UTF-8 in place.
// The bytes come out in chunks (`Read`), so that a digest takes them as they are made and a
// large text node is never held twice. The walk keeps its own stack: any depth of nesting is safe.

#include <cstddef>
#include <vector>
#include <xercesc/dom/DOMNode.hpp>

#include "xmlsec/CanonicalWriter.h"

class Canonicalizer {
public:
    // `root` (borrowed; the DOM must not change while reading) is a document or an element.
    Canonicalizer(const xercesc::DOMNode* root, C14nOptions options);
    Canonicalizer(const Canonicalizer&) = delete;
    Canonicalizer& operator=(const Canonicalizer&) = delete;

    // Copies up to `max` further bytes of the canonical form to `out`; 0 once all are read.
    // Raises XSECException for text that is not valid UTF-16.
    std::size_t Read(unsigned char* out, std::size_t max);

private:
    void Produce();
    void Enter(const xercesc::DOMNode* node);
    void Leave(const xercesc::DOMNode* node);
    void Advance();
    void StartElement(const xercesc::DOMNode* element);
    const std::vector<C14nAttribute>& Attributes(const xercesc::DOMNode* element);
    bool TopLevel(const xercesc::DOMNode* node) const;
    void WriteTextChunk();

    const xercesc::DOMNode* root_;
    CanonicalWriter writer_;
    const xercesc::DOMNode* node_ = nullptr;
    const xercesc::DOMNode* apex_ = nullptr;
    bool leaving_ = false;
    bool done_ = false;
    const XMLCh* text_ = nullptr;  // the rest of the text node being written
    std::size_t textLeft_ = 0;
    std::vector<C14nAttribute> attributes_;  // of the element being started
    std::size_t outRead_ = 0;
};
