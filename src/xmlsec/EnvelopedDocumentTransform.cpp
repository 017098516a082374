#include "xmlsec/EnvelopedDocumentTransform.h"

#include <memory>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/dsig/DSIGTransformC14n.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>
#include <xsec/transformers/TXFMBase.hpp>
#include <xsec/transformers/TXFMChain.hpp>

#include "xmlsec/XmlText.h"

namespace {

// The whole document of its input without `signature`, which is out of the tree from
// setInput until this transform is deleted (the chain lives for one digest).
class TXFMDocumentWithoutSignature : public TXFMBase {
public:
    TXFMDocumentWithoutSignature(xercesc::DOMDocument* doc, xercesc::DOMNode* signature)
        : TXFMBase(doc), signature_(signature) {}
    ~TXFMDocumentWithoutSignature() override {
        if (parent_) parent_->insertBefore(signature_, next_);
    }
    void setInput(TXFMBase* newInput) override {
        input = newInput;
        keepComments = newInput->getCommentsStatus();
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

EnvelopedDocumentTransform::EnvelopedDocumentTransform(const XSECEnv* env, xercesc::DOMNode* node)
    : DSIGTransformEnvelope(env, node) {}

void EnvelopedDocumentTransform::appendTransformer(TXFMChain* input) {
    TXFMBase* last = input->getLastTxfm();
    xercesc::DOMNode* signature = EnclosingSignature(mp_txfmNode);
    if (signature && last->getOutputType() == TXFMBase::DOM_NODES &&
        last->getNodeType() == TXFMBase::DOM_NODE_DOCUMENT) {
        input->appendTxfm(
            new TXFMDocumentWithoutSignature(mp_txfmNode->getOwnerDocument(), signature));
        return;
    }
    DSIGTransformEnvelope::appendTransformer(input);
}

void EnvelopedDocumentTransform::UseFor(DSIGSignature* signature) {
    // Both members belong to the library's objects; named through this class.
    const XSECEnv* DSIGTransform::*envOf = &EnvelopedDocumentTransform::mp_env;
    xercesc::DOMNode* DSIGTransform::*nodeOf = &EnvelopedDocumentTransform::mp_txfmNode;
    DSIGReferenceList* references = signature->getReferenceList();
    for (DSIGReferenceList::size_type r = 0; references && r < references->getSize(); ++r) {
        DSIGTransformList* list = references->item(r)->getTransforms();
        if (!list || list->getSize() == 0) continue;
        // The list cannot exchange an item in place: the envelope and what follows it are
        // made anew in the same order. Only canonicalisations may follow.
        auto* envelope = dynamic_cast<DSIGTransformEnvelope*>(list->item(0));
        if (!envelope || dynamic_cast<EnvelopedDocumentTransform*>(envelope)) continue;
        bool onlyC14n = true;
        for (DSIGTransformList::size_type t = 1; t < list->getSize(); ++t)
            onlyC14n = onlyC14n && dynamic_cast<DSIGTransformC14n*>(list->item(t)) != nullptr;
        if (!onlyC14n) continue;
        std::vector<xercesc::DOMNode*> nodes;
        const XSECEnv* env = envelope->*envOf;
        for (DSIGTransformList::size_type t = 0; t < list->getSize(); ++t)
            nodes.push_back(list->item(t)->*nodeOf);
        while (list->getSize() > 0) list->removeTransform(list->getSize() - 1);
        list->addTransform(new EnvelopedDocumentTransform(env, nodes[0]));
        for (size_t t = 1; t < nodes.size(); ++t) {
            auto c14n = std::make_unique<DSIGTransformC14n>(env, nodes[t]);
            c14n->load();
            list->addTransform(c14n.release());
        }
    }
}
