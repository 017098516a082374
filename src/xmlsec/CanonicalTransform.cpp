/*
 * Puts its own canonicaliser in place of the library's C14n transforms. TXFMCanonical streams the
 * bytes of a Canonicalizer built over the chain's current document or element. CanonicalTransform
 * uses it when the method maps to C14nOptions and the previous step yields an unexpanded node set.
 * Otherwise it falls back to the base class. UseFor rebuilds the transform lists of a signature's
 * references. It recreates each list in the same order from the same Transform elements, and turns
 * a leading envelope transform into an EnvelopedDocumentTransform.
 */
#include "xmlsec/CanonicalTransform.h"

#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>
#include <xsec/transformers/TXFMChain.hpp>

#include "xmlsec/EnvelopedDocumentTransform.h"
#include "xmlsec/TransformParts.h"

TXFMCanonical::TXFMCanonical(xercesc::DOMDocument* doc, C14nOptions options)
    : TXFMBase(doc), options_(std::move(options)) {}

TXFMCanonical::~TXFMCanonical() = default;

bool TXFMCanonical::Accepts(TXFMBase* last) {
    // A byte stream or a node set with namespaces already expanded is refused and left to the
    // library's transform.
    if (last->getOutputType() != DOM_NODES || last->nameSpacesExpanded()) return false;
    switch (last->getNodeType()) {
        case DOM_NODE_DOCUMENT:
            return last->getDocument() != nullptr;
        case DOM_NODE_DOCUMENT_FRAGMENT:
        // A fragment or single node is accepted only when it is an element, because the
        // canonicaliser's root must be an element.
        case DOM_NODE_DOCUMENT_NODE: {
            const xercesc::DOMNode* node = last->getFragmentNode();
            return node && node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE;
        }
        default:
            return false;
    }
}

void TXFMCanonical::setInput(TXFMBase* newInput) {
    input = newInput;
    // As the library's: comments only where the reference keeps them (not for "" or "#id").
    options_.comments = options_.comments && newInput->getCommentsStatus();
    keepComments = options_.comments;
    // The root is the whole document for document input, and otherwise the fragment's element.
    const xercesc::DOMNode* root = newInput->getNodeType() == DOM_NODE_DOCUMENT
                                       ? newInput->getDocument()
                                       : newInput->getFragmentNode();
    canonicalizer_ = std::make_unique<Canonicalizer>(root, options_);
}

unsigned int TXFMCanonical::readBytes(XMLByte* const toFill, const unsigned int maxToFill) {
    // Returns 0 bytes before setInput has built the canonicaliser.
    return canonicalizer_ ? static_cast<unsigned int>(canonicalizer_->Read(toFill, maxToFill)) : 0;
}

CanonicalTransform::CanonicalTransform(const XSECEnv* env, xercesc::DOMNode* node)
    : DSIGTransformC14n(env, node) {}

void CanonicalTransform::appendTransformer(TXFMChain* input) {
    C14nOptions options;
    // An unknown method or an unaccepted input falls back to the library's own transform.
    if (!C14nOptionsFor(getCanonicalizationMethod(), options) ||
        !TXFMCanonical::Accepts(input->getLastTxfm())) {
        DSIGTransformC14n::appendTransformer(input);
        return;
    }
    // The InclusiveNamespaces prefix list applies only to exclusive canonicalisation.
    if (options.exclusive && getPrefixList())
        options.inclusivePrefixes = CanonicalWriter::ParsePrefixList(getPrefixList());
    input->appendTxfm(new TXFMCanonical(mp_txfmNode->getOwnerDocument(), std::move(options)));
}

void CanonicalTransform::UseFor(DSIGSignature* signature) {
    DSIGReferenceList* references = signature->getReferenceList();
    // A signature without a reference list skips the loop.
    for (DSIGReferenceList::size_type r = 0; references && r < references->getSize(); ++r) {
        DSIGTransformList* list = references->item(r)->getTransforms();
        if (!list || list->getSize() == 0) continue;
        // The list cannot exchange an item in place: its transforms are made anew in the
        // same order, when all of them are of the kinds taken over and none is ours yet.
        bool ours = true;
        for (DSIGTransformList::size_type t = 0; t < list->getSize(); ++t) {
            DSIGTransform* transform = list->item(t);
            // An envelope transform counts only at position 0.
            const bool envelope = t == 0 && dynamic_cast<DSIGTransformEnvelope*>(transform);
            // [Envelope, C14n] qualifies and [C14n, Envelope] does not. A list already holding one
            // of these classes is left alone, so a second UseFor changes nothing.
            ours = ours && (envelope || dynamic_cast<DSIGTransformC14n*>(transform)) &&
                   !dynamic_cast<CanonicalTransform*>(transform) &&
                   !dynamic_cast<EnvelopedDocumentTransform*>(transform);
        }
        if (!ours) continue;
        const bool envelope = dynamic_cast<DSIGTransformEnvelope*>(list->item(0)) != nullptr;
        std::vector<xercesc::DOMNode*> nodes;
        // The environment of the first transform serves all the new ones.
        const XSECEnv* env = TransformParts::Env(list->item(0));
        for (DSIGTransformList::size_type t = 0; t < list->getSize(); ++t)
            nodes.push_back(TransformParts::Node(list->item(t)));
        // Cleared only after every Transform element is collected. The elements stay in the DOM
        // and are reused below.
        TransformParts::Clear(list);
        for (size_t t = 0; t < nodes.size(); ++t) {
            if (t == 0 && envelope) {
                list->addTransform(
                    new EnvelopedDocumentTransform(env, nodes[0], nodes.size() == 1));
                continue;
            }
            auto c14n = std::make_unique<CanonicalTransform>(env, nodes[t]);
            // load reads the method from the element. The unique_ptr frees the transform if load
            // throws.
            c14n->load();
            list->addTransform(c14n.release());
        }
    }
}
