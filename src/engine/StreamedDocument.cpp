/*
 * Streams an XML document once through SAX, writing everything outside a ds:Signature to a
 * CanonicalWriter while building a small DOM. That DOM holds either the document element alone
 * (Expect::kNoSignature) or one signature with its whole subtree. Read parses, and if the
 * signature names the other canonicalisation (exclusive or inclusive) than the pass used, flips
 * exclusive_ and parses again. Parse resets every piece of per-pass state first. Whatever the
 * handlers cannot take throws Declined, which Parse turns into kDeclined.
 */
#include "engine/StreamedDocument.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xsec/dsig/DSIGConstants.hpp>

#include "engine/LimitedDOMParser.h"

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::XMLString;

// Null and non-element nodes yield false, so Are can be given any child list.
bool IsDsig(const DOMNode* node, const XMLCh* local) {
    return node && node->getNodeType() == DOMNode::ELEMENT_NODE &&
           XMLString::equals(node->getNamespaceURI(), DSIGConstants::s_unicodeStrURIDSIG) &&
           XMLString::equals(node->getLocalName(), local);
}

// Only element children count; text, comments and instructions between them are skipped.
std::vector<DOMElement*> ChildElements(const DOMElement* parent) {
    std::vector<DOMElement*> children;
    for (DOMElement* c = parent->getFirstElementChild(); c; c = c->getNextElementSibling())
        children.push_back(c);
    return children;
}

// Whether `elements` are the ds: elements `names`, in that order.
bool Are(const std::vector<DOMElement*>& elements, std::initializer_list<const XMLCh*> names) {
    // Lengths must match exactly, so three children against two names fails here and the loop
    // never indexes past the end.
    if (elements.size() != names.size()) return false;
    std::size_t i = 0;
    for (const XMLCh* name : names)
        if (!IsDsig(elements[i++], name)) return false;
    return true;
}

// A missing Algorithm attribute reads as an empty string, which equals no URI.
bool AlgorithmIs(const DOMElement* element, const XMLCh* uri) {
    return XMLString::equals(element->getAttribute(u"Algorithm"), uri);
}

}  // namespace

// exclusive_ is the first guess at the signature's canonicalisation; Read may flip it.
StreamedDocument::StreamedDocument(Expect expect, bool exclusive)
    : expect_(expect), exclusive_(exclusive) {}

StreamedDocument::~StreamedDocument() = default;

// At most two parses happen. For example, the first pass is inclusive and the signature names
// exclusive canonicalisation, giving kOtherKind. The second pass is then exclusive, and its shape
// check returns kRead.
bool StreamedDocument::Read(const xercesc::InputSource& source, std::size_t bytes) {
    Pass pass = Parse(source, bytes);
    if (pass == Pass::kOtherKind) {
        exclusive_ = !exclusive_;
        pass = Parse(source, bytes);
    }
    return pass == Pass::kRead;
}

StreamedDocument::Pass StreamedDocument::Parse(const xercesc::InputSource& source,
                                               std::size_t bytes) {
    using xercesc::XMLUni;
    // Everything below is reset because the second pass reuses this object after the first one.
    C14nOptions options;
    options.exclusive = exclusive_;
    writer_ = std::make_unique<CanonicalWriter>(std::move(options));
    writer_->Bytes().reserve(bytes);
    depth_ = 0;
    inheritable_.clear();
    inheritableMarks_.clear();
    current_ = nullptr;
    signatureDepth_ = 0;
    inCData_ = false;
    small_.reset();
    // Validation, schemas, external DTDs and default entity resolution are all off. The prefixes
    // feature makes xmlns declarations arrive as ordinary attributes, which inheritable_ relies
    // on.
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, true);
    reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(XMLUni::fgXercesSchema, false);
    reader->setFeature(XMLUni::fgXercesLoadSchema, false);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    xercesc::SecurityManager limits;
    reader->setProperty(XMLUni::fgXercesSecurityManager, &limits);
    reader->setContentHandler(this);
    reader->setLexicalHandler(this);
    reader->setErrorHandler(this);
    try {
        reader->parse(source);
        // kNoSignature succeeds once the document element was copied. Otherwise a signature must
        // have been found and closed (signatureDepth_ back to 0) before its shape is checked.
        if (expect_ == Expect::kNoSignature) return small_ ? Pass::kRead : Pass::kDeclined;
        return small_ && signatureDepth_ == 0 ? HasTheStreamedShape() : Pass::kDeclined;
    } catch (...) {
        // Declined, or anything the parser or the DOM raised: the DOM way says what it is.
        return Pass::kDeclined;
    }
}

void StreamedDocument::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                    const xercesc::Attributes& attributes) {
    // The depth and attribute limits are enforced before any state changes.
    if (++depth_ > kMaxElementDepth || attributes.getLength() > kMaxAttributesPerElement)
        throw Declined();
    const bool signature = XMLString::equals(uri, DSIGConstants::s_unicodeStrURIDSIG) &&
                           XMLString::equals(localname, u"Signature");
    // Elements inside the signature go only to the small DOM and never to the writer. This leaves
    // the signature out of the canonical bytes. A signature nested in a signature is declined.
    if (signatureDepth_ > 0) {
        if (signature) throw Declined();
        ++signatureDepth_;
        DOMElement* element = MakeElement(uri, qname, attributes);
        Append(element);
        current_ = element;
        return;
    }
    if (signature) {
        // A second signature, a signature as the document element, or any signature when none is
        // expected sends the input back to the DOM way.
        if (small_ || depth_ == 1 || expect_ == Expect::kNoSignature) throw Declined();
        StartSignature(uri, qname, attributes);
        return;
    }
    // The document element is copied into the small DOM and is still written to the canonical
    // bytes below.
    if (depth_ == 1 && expect_ == Expect::kNoSignature) StartSmallDocument(uri, qname, attributes);
    // The mark records inheritable_'s size, so endElement drops exactly this element's entries.
    inheritableMarks_.push_back(inheritable_.size());
    attributes_.clear();
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        const XMLCh* name = attributes.getQName(i);
        attributes_.push_back(
            {name, attributes.getURI(i), attributes.getLocalName(i), attributes.getValue(i)});
        // Namespace declarations and xml: attributes are remembered so StartSignature can restore
        // the ones in scope.
        if (IsNamespaceDeclaration(name) || IsXmlAttribute(name))
            inheritable_.push_back({name, attributes.getURI(i), attributes.getValue(i)});
    }
    writer_->StartElement(qname, attributes_.data(), attributes_.size());
}

void StreamedDocument::endElement(const XMLCh*, const XMLCh*, const XMLCh* qname) {
    --depth_;
    // Inside the signature, the end tag only walks current_ back up. There is no mark to pop
    // because StartSignature pushed none.
    if (signatureDepth_ > 0) {
        --signatureDepth_;
        current_ = current_->getParentNode();
        return;
    }
    inheritable_.resize(inheritableMarks_.back());
    inheritableMarks_.pop_back();
    writer_->EndElement(qname);
}

// Outside the signature, text goes straight to the writer.
void StreamedDocument::characters(const XMLCh* chars, const XMLSize_t length) {
    if (signatureDepth_ == 0) {
        writer_->Text(chars, length);
        return;
    }
    const XmlString text(chars, length);
    DOMNode* last = current_->getLastChild();
    // SAX may split one run of text into several calls, so the pieces are merged into the last
    // text node. CDATA content gets its own node.
    if (!inCData_ && last && last->getNodeType() == DOMNode::TEXT_NODE) {
        static_cast<xercesc::DOMText*>(last)->appendData(text.c_str());
        return;
    }
    Append(inCData_ ? static_cast<DOMNode*>(small_->createCDATASection(text.c_str()))
                    : small_->createTextNode(text.c_str()));
}

void StreamedDocument::processingInstruction(const XMLCh* target, const XMLCh* data) {
    if (signatureDepth_ > 0) {
        Append(small_->createProcessingInstruction(target, data));
        return;
    }
    // depth_ == 0 tells the writer the instruction lies outside the document element.
    writer_->ProcessingInstruction(target, data, depth_ == 0);
}

void StreamedDocument::comment(const XMLCh* chars, const XMLSize_t length) {
    const XmlString text(chars, length);
    if (signatureDepth_ > 0) {
        Append(small_->createComment(text.c_str()));
        return;
    }
    // depth_ == 0 marks a comment outside the document element, as for instructions.
    writer_->Comment(text.c_str(), depth_ == 0);
}

// A document type may declare entities and default attributes: the DOM way takes it.
void StreamedDocument::startDTD(const XMLCh*, const XMLCh*, const XMLCh*) { throw Declined(); }

// Errors and fatal errors alike decline rather than being reported.
void StreamedDocument::error(const xercesc::SAXParseException&) { throw Declined(); }

void StreamedDocument::fatalError(const xercesc::SAXParseException&) { throw Declined(); }

// A document of the element alone, with its attributes.
void StreamedDocument::StartSmallDocument(const XMLCh* uri, const XMLCh* qname,
                                          const xercesc::Attributes& attributes) {
    xercesc::DOMImplementation* implementation =
        xercesc::DOMImplementationRegistry::getDOMImplementation(u"Core");
    // reset discards any earlier small document.
    small_.reset(implementation->createDocument());
    small_->appendChild(MakeElement(uri, qname, attributes));
}

// The signature becomes the document element of its own document, with the namespaces in
// scope and the nearest xml: attributes of its ancestors that it does not set itself.
void StreamedDocument::StartSignature(const XMLCh* uri, const XMLCh* qname,
                                      const xercesc::Attributes& attributes) {
    StartSmallDocument(uri, qname, attributes);
    DOMElement* element = small_->getDocumentElement();
    std::vector<const XmlString*> taken;
    // Walking from the innermost entry outward means the nearest declaration of each name wins.
    // For example, xmlns:a="x" on the root and xmlns:a="y" on a child: "y" is met first and
    // copied, and "x" is then skipped as taken. A name the signature sets itself is never
    // overwritten.
    for (auto a = inheritable_.rbegin(); a != inheritable_.rend(); ++a) {
        bool seen = element->hasAttribute(a->qname.c_str());
        for (const XmlString* name : taken) seen = seen || *name == a->qname;
        taken.push_back(&a->qname);
        // An empty default namespace is what a document element has anyway.
        if (seen || (a->value.empty() && IsNamespaceDeclaration(a->qname.c_str()))) continue;
        // Namespace declarations go in the xmlns namespace, and the rest in the xml namespace.
        element->setAttributeNS(IsNamespaceDeclaration(a->qname.c_str())
                                    ? xercesc::XMLUni::fgXMLNSURIName
                                    : xercesc::XMLUni::fgXMLURIName,
                                a->qname.c_str(), a->value.c_str());
    }
    current_ = element;
    // The depth counts the signature element itself, so its own end tag brings it back to 0.
    signatureDepth_ = 1;
}

DOMElement* StreamedDocument::MakeElement(const XMLCh* uri, const XMLCh* qname,
                                          const xercesc::Attributes& attributes) {
    // An empty URI becomes null, so unprefixed elements with no namespace get none in the DOM.
    DOMElement* element = small_->createElementNS(*uri ? uri : nullptr, qname);
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        const XMLCh* name = attributes.getQName(i);
        // xmlns attributes are placed in the xmlns namespace whatever URI SAX reported for them.
        const XMLCh* namespaceUri =
            IsNamespaceDeclaration(name) ? xercesc::XMLUni::fgXMLNSURIName : attributes.getURI(i);
        element->setAttributeNS(*namespaceUri ? namespaceUri : nullptr, name,
                                attributes.getValue(i));
    }
    return element;
}

// current_ is set only once StartSignature has run, and Append is reached only inside the
// signature.
void StreamedDocument::Append(DOMNode* node) { current_->appendChild(node); }

// One signature of SignedInfo, SignatureValue and perhaps KeyInfo (no Object: no XAdES, no
// timestamp token), whose one reference is URI "" with the enveloped-signature transform and
// perhaps a canonicalisation without a PrefixList, and whose KeyInfo points nowhere else.
StreamedDocument::Pass StreamedDocument::HasTheStreamedShape() {
    const DOMElement* signature = small_->getDocumentElement();
    const std::vector<DOMElement*> parts = ChildElements(signature);
    if (!Are(parts, {u"SignedInfo", u"SignatureValue"}) &&
        !Are(parts, {u"SignedInfo", u"SignatureValue", u"KeyInfo"}))
        return Pass::kDeclined;
    const std::vector<DOMElement*> info = ChildElements(parts[0]);
    if (!Are(info, {u"CanonicalizationMethod", u"SignatureMethod", u"Reference"}))
        return Pass::kDeclined;
    const DOMElement* reference = info[2];
    // The URI must be present and empty; a reference with no URI attribute is declined.
    if (!reference->hasAttribute(u"URI") || *reference->getAttribute(u"URI") != 0)
        return Pass::kDeclined;
    const std::vector<DOMElement*> inside = ChildElements(reference);
    if (!Are(inside, {u"Transforms", u"DigestMethod", u"DigestValue"})) return Pass::kDeclined;
    const std::vector<DOMElement*> transforms = ChildElements(inside[0]);
    if (!Are(transforms, {u"Transform"}) && !Are(transforms, {u"Transform", u"Transform"}))
        return Pass::kDeclined;
    // The first transform must be enveloped-signature, and an optional second one is the
    // canonicalisation.
    if (!AlgorithmIs(transforms[0], DSIGConstants::s_unicodeStrURIENVELOPE)) return Pass::kDeclined;
    bool exclusive = false;  // Canonical XML 1.0 when no canonicalisation is named
    if (transforms.size() == 2) {
        const DOMElement* c14n = transforms[1];
        // The comments option does not matter: the reference "" leaves comments out.
        C14nOptions options;
        // An unknown algorithm, or any child element such as a prefix list, is declined.
        if (!C14nOptionsFor(c14n->getAttribute(u"Algorithm"), options) ||
            c14n->getFirstElementChild())
            return Pass::kDeclined;
        exclusive = options.exclusive;
    }
    // KeyInfo may hold only X509Data, KeyValue and KeyName.
    if (parts.size() == 3)
        for (const DOMElement* item : ChildElements(parts[2]))
            if (!IsDsig(item, u"X509Data") && !IsDsig(item, u"KeyValue") &&
                !IsDsig(item, u"KeyName"))
                return Pass::kDeclined;
    // A mismatch with the kind this pass used makes Read parse again with the other one.
    return exclusive == exclusive_ ? Pass::kRead : Pass::kOtherKind;
}
