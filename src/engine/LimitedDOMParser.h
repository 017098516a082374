#pragma once

// The DOM parser of every engine operation: Xerces' parser with the bounds a document from
// a web page must keep, so that no document can hold the plug-in for minutes or take
// gigabytes. Main thread only; one parse at a time.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/SecurityManager.hpp>

// Raised from inside a parse when a document breaks a bound; `what()` names the bound in
// English for the log, `MessageNumber()` the user's text.
class DocumentLimitExceeded : public std::runtime_error {
public:
    DocumentLimitExceeded(int messageNumber, const std::string& detail)
        : std::runtime_error(detail), messageNumber_(messageNumber) {}
    int MessageNumber() const { return messageNumber_; }

private:
    int messageNumber_;
};

// Bounds (elements counted from the document element as depth 1; entity texts in UTF-16
// units). Entity expansion is bounded three ways: the number of expansions (Xerces' own
// limit, through Limits()), the length of each internal entity's text, and the characters
// all expansions in content add up to. An entity used in attribute values is bounded by the
// first two, since the parser reports no expansion there. The depth bound is for Xerces
// itself: its scanner resolves every element's prefix through the whole element stack
// (time grows with the square of the depth: 40000 levels take seconds) and its serialiser
// recurses per level (100000 levels overflow an 8 MB stack).
constexpr std::size_t kMaxElementDepth = 1000;
constexpr std::size_t kMaxAttributesPerElement = 256;
constexpr std::size_t kMaxEntityLength = 1024;
constexpr std::size_t kMaxEntityExpansion = 1024 * 1024;

class LimitedDOMParser : public xercesc::XercesDOMParser {
public:
    LimitedDOMParser() = default;
    LimitedDOMParser(const LimitedDOMParser&) = delete;
    LimitedDOMParser& operator=(const LimitedDOMParser&) = delete;

    // The expansion-count limit: owned by the parser, so that it outlives every parse even
    // when a failed parse leaves it installed.
    xercesc::SecurityManager* Limits() { return &limits_; }

    // Size in bytes of the document parseXML last gave the parser (inline text or a local
    // file); 0 when unknown (a URL) and before. Sizes the output of the operation.
    std::size_t DocumentBytes() const { return documentBytes_; }
    void SetDocumentBytes(std::size_t bytes) { documentBytes_ = bytes; }

    // From the next parse on, notes every element named `localName` in `namespaceURI` as
    // the parser makes it, so that finding them needs no walk over the document. Both texts
    // must outlive the parser.
    void NoteElements(const XMLCh* namespaceURI, const XMLCh* localName) {
        notedNamespace_ = namespaceURI;
        notedName_ = localName;
    }
    // The elements noted in the last parse, in document order; they belong to its document.
    const std::vector<xercesc::DOMElement*>& NotedElements() const { return noted_; }

protected:
    void startDocument() override;
    void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                      const XMLCh* const elemPrefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                      const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override;
    void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                    const bool isRoot, const XMLCh* const elemPrefix) override;
    void startEntityReference(const xercesc::XMLEntityDecl& entDecl) override;
    void entityDecl(const xercesc::DTDEntityDecl& entityDecl, const bool isPEDecl,
                    const bool isIgnored) override;

private:
    xercesc::SecurityManager limits_;
    std::size_t depth_ = 0;
    std::size_t expanded_ = 0;
    std::size_t documentBytes_ = 0;
    const XMLCh* notedNamespace_ = nullptr;
    const XMLCh* notedName_ = nullptr;
    std::vector<xercesc::DOMElement*> noted_;
};
