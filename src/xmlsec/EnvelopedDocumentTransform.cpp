/*
 * Handles an enveloped-signature transform over a whole document by detaching the enclosing
 * Signature element from the DOM, rather than building a node set. It can then canonicalise the
 * result with TXFMCanonical. appendTransformer takes this path only when the chain so far yields a
 * whole-document DOM and a Signature encloses the Transform element. Otherwise the library's
 * enveloped transform is appended.
 */
#include "xmlsec/EnvelopedDocumentTransform.h"

#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/transformers/TXFMBase.hpp>
#include <xsec/transformers/TXFMChain.hpp>

#include "xmlsec/CanonicalTransform.h"
#include "xmlsec/XmlText.h"

namespace {

// The whole document of its input without `signature`, which is out of the tree from
// setInput until this transform is deleted (the chain lives for one digest).
class TXFMDocumentWithoutSignature : public TXFMBase {
public:
    TXFMDocumentWithoutSignature(xercesc::DOMDocument* doc, xercesc::DOMNode* signature)
        : TXFMBase(doc), signature_(signature) {}
    ~TXFMDocumentWithoutSignature() override {
        // Reinserts the signature where it was: before its former next sibling, or at the end of
        // its parent when it had none.
        if (parent_) parent_->insertBefore(signature_, next_);
    }
    void setInput(TXFMBase* newInput) override {
        input = newInput;
        keepComments = newInput->getCommentsStatus();
        // The position is recorded before removal so that the destructor can restore it. readBytes
        // yields nothing because the output is the DOM itself.
        parent_ = signature_->getParentNode();
        next_ = signature_->getNextSibling();
        if (parent_) parent_->removeChild(signature_);
    }
    ioType getInputType() const override { return DOM_NODES; }
    ioType getOutputType() const override { return DOM_NODES; }
    nodeType getNodeType() const override { return DOM_NODE_DOCUMENT; }
    bool nameSpacesExpanded() const override { return input->nameSpacesExpanded(); }
    unsigned int readBytes(XMLByte* const, const unsigned int) override { return 0; }
    xercesc::DOMDocument* getDocument() const override { return input->getDocument(); }

private:
    xercesc::DOMNode* signature_;
    xercesc::DOMNode* parent_ = nullptr;
    xercesc::DOMNode* next_ = nullptr;
};

// The Signature element around `node`, or null.
xercesc::DOMNode* EnclosingSignature(xercesc::DOMNode* node) {
    // Walks from the Transform element up to the nearest element in the XML Signature namespace
    // with local name Signature.
    const XmlString signature = Utf8ToXml("Signature");
    for (xercesc::DOMNode* n = node; n; n = n->getParentNode()) {
        const XMLCh* ns = n->getNamespaceURI();
        const XMLCh* local = n->getLocalName();
        if (n->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && ns && local &&
            xercesc::XMLString::equals(ns, DSIGConstants::s_unicodeStrURIDSIG) &&
            signature == local)
            return n;
    }
    return nullptr;
}

}  // namespace

EnvelopedDocumentTransform::EnvelopedDocumentTransform(const XSECEnv* env, xercesc::DOMNode* node,
                                                       bool canonicalize)
    : DSIGTransformEnvelope(env, node), canonicalize_(canonicalize) {}

void EnvelopedDocumentTransform::appendTransformer(TXFMChain* input) {
    TXFMBase* last = input->getLastTxfm();
    xercesc::DOMNode* signature = EnclosingSignature(mp_txfmNode);
    if (signature && last->getOutputType() == TXFMBase::DOM_NODES &&
        last->getNodeType() == TXFMBase::DOM_NODE_DOCUMENT) {
        input->appendTxfm(
            new TXFMDocumentWithoutSignature(mp_txfmNode->getOwnerDocument(), signature));
        // Default options mean Canonical XML 1.0 without comments.
        if (canonicalize_)
            input->appendTxfm(new TXFMCanonical(mp_txfmNode->getOwnerDocument(), C14nOptions()));
        return;
    }
    DSIGTransformEnvelope::appendTransformer(input);
}
