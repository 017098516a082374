#pragma once
// The rules of Canonical XML 1.0 and Exclusive XML Canonicalization 1.0, fed with the
// events of a document in document order (start of an element with its attributes and
// namespace declarations, text, comment, processing instruction, end of an element): which
// namespace declarations and attributes an element shows and in which order, how text and
// values are escaped, UTF-16 turned into UTF-8. Both the walk over a DOM (Canonicalizer) and
// the streaming parse (StreamedDocument) feed it, so that their bytes cannot differ. It
// follows the signature library's canonical bytes (attribute order by namespace URI, xmlns=""
// in exclusive canonicalisation), not where the library departs from the recommendations.
// No allocation per event once its buffers have grown; the strings it keeps are its own.

#include <cstddef>
#include <string>
#include <vector>
#include <xercesc/util/XercesDefs.hpp>

#include "xmlsec/XmlText.h"

struct C14nOptions {
    bool exclusive = false;
    bool comments = false;
    // Exclusive only: the InclusiveNamespaces PrefixList, "" standing for "#default".
    std::vector<XmlString> inclusivePrefixes;
};

// Fills the exclusive and comments options for the canonicalisation `method` (a Canonical
// XML 1.0 or exclusive canonicalisation URI, with or without comments); false for any other.
bool C14nOptionsFor(const XMLCh* method, C14nOptions& options);

// Whether the attribute `qname` declares a namespace ("xmlns" or "xmlns:prefix"); `prefix`,
// unless null, gets its prefix ("" for the default namespace).
bool IsNamespaceDeclaration(const XMLCh* qname, const XMLCh** prefix = nullptr);
// Whether `qname` is an attribute of the xml: namespace.
bool IsXmlAttribute(const XMLCh* qname);

// An attribute as the parser gives it; a namespace declaration is one named "xmlns" or
// "xmlns:prefix". The texts are borrowed for the call they are given to.
struct C14nAttribute {
    const XMLCh* qname;
    const XMLCh* uri;    // null or "" for none
    const XMLCh* local;  // the name without its prefix
    const XMLCh* value;
};

class CanonicalWriter {
public:
    explicit CanonicalWriter(C14nOptions options);
    CanonicalWriter(const CanonicalWriter&) = delete;
    CanonicalWriter& operator=(const CanonicalWriter&) = delete;

    // An attribute of an ancestor of the first element (the apex), outermost ancestor first,
    // before the apex starts: its namespace declarations are in scope there, and Canonical
    // XML 1.0 gives it the xml: attributes it does not set. Borrowed until the apex starts.
    void Inherit(const C14nAttribute& attribute);

    void StartElement(const XMLCh* qname, const C14nAttribute* attributes, std::size_t count);
    void EndElement(const XMLCh* qname);
    // Raises XSECException for text that is not valid UTF-16.
    void Text(const XMLCh* text, std::size_t length);
    // `topLevel`: a child of the document (a line break separates it from the apex).
    void Comment(const XMLCh* text, bool topLevel);
    void ProcessingInstruction(const XMLCh* target, const XMLCh* data, bool topLevel);

    // The bytes made so far; the reader takes them out (clears what it has read).
    std::string& Bytes() { return out_; }
    const std::string& Bytes() const { return out_; }

    // Splits a PrefixList attribute value into prefixes ("#default" becomes "").
    static std::vector<XmlString> ParsePrefixList(const XMLCh* list);

private:
    // Offsets of NUL-terminated texts in `names_`.
    struct Binding {
        std::size_t prefix;
        std::size_t uri;
    };
    struct Mark {
        std::size_t inScope;
        std::size_t used;
        std::size_t names;
    };
    struct Attribute {
        const XMLCh* qname;
        const XMLCh* uri;
        const XMLCh* local;
        const XMLCh* value;
    };

    std::size_t Keep(const XMLCh* text, std::size_t length);
    const XMLCh* At(std::size_t offset) const { return names_.data() + offset; }
    std::size_t Find(const std::vector<Binding>& list, std::size_t from, std::size_t to,
                     const XMLCh* prefix, std::size_t* uri) const;
    void DeclareInScope(const XMLCh* prefix, std::size_t prefixLength, const XMLCh* uri,
                        bool render);
    void CollectNamespaces(const C14nAttribute* attributes, std::size_t count, bool apex);
    void RenderExclusive(const XMLCh* qname, const C14nAttribute* attributes, std::size_t count);
    void ConsiderExclusive(const XMLCh* prefix, std::size_t length);
    void CollectAttributes(const C14nAttribute* attributes, std::size_t count, bool apex);
    void Render(std::size_t prefix, std::size_t uri);
    bool Inclusive(const XMLCh* prefix) const;
    void WriteTopLevel(const char* open, const XMLCh* first, const XMLCh* second, const char* close,
                       bool topLevel);

    enum class Escape { kNone, kText, kAttribute };
    void Write(const char* ascii);
    void Write(const XMLCh* text, std::size_t length, Escape escape);
    void Write(const XMLCh* text, Escape escape);

    C14nOptions options_;
    std::size_t depth_ = 0;
    bool apexStarted_ = false;
    bool afterApex_ = false;

    // Namespaces in scope and, for exclusive canonicalisation, the ones the nearest output
    // ancestor that uses each prefix has in scope; `marks_` holds each open element's start.
    std::basic_string<XMLCh> names_;
    std::vector<Binding> inScope_;
    std::vector<Binding> used_;
    std::vector<Mark> marks_;
    // The apex's ancestors' xml: attributes, outermost first.
    std::vector<Attribute> inherited_;
    // Scratch lists of the element being started, kept to reuse their memory.
    std::vector<Binding> rendered_;
    std::vector<Attribute> attributes_;

    std::string out_;
};
