#pragma once
// A signed document read in one pass of the SAX2 parser instead of being made into a DOM,
// for the common case of a document with one signature whose one reference is the whole
// document through the enveloped-signature transform (URI "", then optionally Canonical XML
// 1.0 or exclusive canonicalisation, with or without comments). The pass makes the canonical
// form of the document without the signature (by CanonicalWriter, the rules the DOM way
// uses) and a small DOM of the ds:Signature element alone, which carries what its
// SignedInfo's canonicalisation takes from the ancestors (the namespaces in scope, the
// nearest xml: attributes). The libraries then check SignedInfo, SignatureValue and KeyInfo
// on that small DOM as they would on the whole one. Any other document is declined, and the
// caller reads it into a DOM as before: so the DOM way alone speaks about every error. The
// bounds of LimitedDOMParser hold here too (a document that breaks one is declined, and the
// DOM way refuses it); no document type declaration is taken, so no entity or external DTD
// is ever read. For signing, a document without any signature is read the same way: its
// canonical form (Canonical XML 1.0), and a small DOM of its document element alone (its
// attributes, no content), which the new signature is built in. Main thread; one document
// per object.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "xmlsec/CanonicalWriter.h"
#include "xmlsec/XmlHandles.h"
#include "xmlsec/XmlText.h"

class StreamedDocument : private xercesc::DefaultHandler {
public:
    enum class Expect { kOneSignature, kNoSignature };
    // `exclusive`: the canonicalisation the pass makes first (inclusive is what our signer and
    // most peers write); a signature that asks for the other is read once more with that one.
    explicit StreamedDocument(Expect expect = Expect::kOneSignature, bool exclusive = false);
    ~StreamedDocument() override;
    StreamedDocument(const StreamedDocument&) = delete;
    StreamedDocument& operator=(const StreamedDocument&) = delete;

    // Reads `source` (about `bytes` long; 0 when unknown); false when the document is not of
    // the form expected, cannot be parsed or breaks a bound. A signature that asks for the
    // other canonicalisation makes a second pass over `source`, which must open again.
    bool Read(const xercesc::InputSource& source, std::size_t bytes);

    // After a successful Read: the small DOM, whose document element is the signature
    // (kOneSignature) or a copy of the document element without content (kNoSignature); it
    // lives as long as this object.
    xercesc::DOMDocument* SmallDocument() const { return small_.get(); }
    // After a successful Read: the canonical bytes the reference digests.
    const std::string& Canonical() const { return writer_->Bytes(); }

private:
    struct Declined {};
    enum class Pass { kRead, kDeclined, kOtherKind };
    // An attribute of an open element that the signature may inherit.
    struct Inheritable {
        XmlString qname;
        XmlString uri;
        XmlString value;
    };

    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void characters(const XMLCh* chars, const XMLSize_t length) override;
    void processingInstruction(const XMLCh* target, const XMLCh* data) override;
    void comment(const XMLCh* chars, const XMLSize_t length) override;
    void startCDATA() override { inCData_ = true; }
    void endCDATA() override { inCData_ = false; }
    void startDTD(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;
    void error(const xercesc::SAXParseException& e) override;
    void fatalError(const xercesc::SAXParseException& e) override;

    void StartSmallDocument(const XMLCh* uri, const XMLCh* qname,
                            const xercesc::Attributes& attributes);
    void StartSignature(const XMLCh* uri, const XMLCh* qname,
                        const xercesc::Attributes& attributes);
    xercesc::DOMElement* MakeElement(const XMLCh* uri, const XMLCh* qname,
                                     const xercesc::Attributes& attributes);
    void Append(xercesc::DOMNode* node);
    Pass Parse(const xercesc::InputSource& source, std::size_t bytes);
    Pass HasTheStreamedShape();

    Expect expect_;
    bool exclusive_;
    std::unique_ptr<CanonicalWriter> writer_;  // new for each pass
    std::size_t depth_ = 0;
    std::vector<C14nAttribute> attributes_;  // of the element being started
    std::vector<Inheritable> inheritable_;
    std::vector<std::size_t> inheritableMarks_;

    XmlHandles::Ptr<xercesc::DOMDocument> small_;
    xercesc::DOMNode* current_ = nullptr;  // while inside the signature
    std::size_t signatureDepth_ = 0;       // levels open inside it; 0 outside
    bool inCData_ = false;
};
