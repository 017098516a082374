#pragma once
// Canonical XML 1.0 and Exclusive XML Canonicalization 1.0 of a whole document or of one
// element with its descendants: the signature library's canonical bytes (except where its
// canonicaliser departs from the recommendations: attribute order by namespace URI, xmlns=""
// in exclusive canonicalisation), but made in one walk: no ancestor walk per node (only the
// apex's ancestors, once), no allocation per node and UTF-16 turned into UTF-8 in place.
// The bytes come out in chunks (`Read`), so that a digest takes them as they are made and a
// large text node is never held twice. The walk keeps its own stack: any depth of nesting is safe.

#include <cstddef>
#include <string>
#include <vector>
#include <xercesc/dom/DOMNode.hpp>

#include "xmlsec/XmlText.h"

struct C14nOptions {
    bool exclusive = false;
    bool comments = false;
    // Exclusive only: the InclusiveNamespaces PrefixList, "" standing for "#default".
    std::vector<XmlString> inclusivePrefixes;
};

class Canonicalizer {
public:
    // `root` (borrowed; the DOM must not change while reading) is a document or an element.
    Canonicalizer(const xercesc::DOMNode* root, C14nOptions options);
    Canonicalizer(const Canonicalizer&) = delete;
    Canonicalizer& operator=(const Canonicalizer&) = delete;

    // Copies up to `max` further bytes of the canonical form to `out`; 0 once all are read.
    // Raises XSECException for text that is not valid UTF-16.
    std::size_t Read(unsigned char* out, std::size_t max);

    // Splits a PrefixList attribute value into prefixes ("#default" becomes "").
    static std::vector<XmlString> ParsePrefixList(const XMLCh* list);

private:
    struct Binding {
        const XMLCh* prefix;  // "" for the default namespace
        const XMLCh* uri;     // "" when undeclared
    };
    struct Attribute {
        const xercesc::DOMNode* node;
        const XMLCh* uri;
        const XMLCh* local;
    };

    void Produce();
    void Enter(const xercesc::DOMNode* node);
    void Leave(const xercesc::DOMNode* node);
    void Advance();
    void StartElement(const xercesc::DOMNode* element);
    void CollectNamespaces(const xercesc::DOMNode* element, bool apex);
    void RenderExclusive(const xercesc::DOMNode* element);
    void CollectAttributes(const xercesc::DOMNode* element, bool apex);
    void Render(const XMLCh* prefix, const XMLCh* uri);
    bool Inclusive(const XMLCh* prefix) const;
    void WriteTopLevel(const char* open, const XMLCh* first, const XMLCh* second, const char* close,
                       const xercesc::DOMNode* node);
    void WriteTextChunk();

    enum class Escape { kNone, kText, kAttribute };
    void Write(const char* ascii);
    void Write(const XMLCh* text, std::size_t length, Escape escape);
    void Write(const XMLCh* text, Escape escape);

    const xercesc::DOMNode* root_;
    C14nOptions options_;
    const xercesc::DOMNode* node_ = nullptr;
    const xercesc::DOMNode* apex_ = nullptr;
    bool leaving_ = false;
    bool done_ = false;
    bool afterDocumentElement_ = false;
    const XMLCh* text_ = nullptr;  // the rest of the text node being written
    std::size_t textLeft_ = 0;

    // Namespaces in scope and, for exclusive canonicalisation, the ones the nearest output
    // ancestor that uses each prefix has in scope; `marks` holds each open element's start.
    std::vector<Binding> inScope_;
    std::vector<std::size_t> inScopeMarks_;
    std::vector<Binding> used_;
    std::vector<std::size_t> usedMarks_;
    // Scratch lists of the element being started, kept to reuse their memory.
    std::vector<Binding> rendered_;
    std::vector<Attribute> attributes_;

    std::string out_;
    std::size_t outRead_ = 0;
};
