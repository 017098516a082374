/*
 * Replaces the library's Base64 transform on a reference. When the chain so far yields DOM nodes,
 * TXFMNodeText first turns the selected node's text content into UTF-8 bytes. The base class then
 * decodes those bytes. AppendTo has the library create the standard transform and its element. It
 * then finds that element in the Signature and swaps the list's last entry for this class over the
 * same element.
 */
#include "xmlsec/Base64TextTransform.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>
#include <xsec/transformers/TXFMBase.hpp>
#include <xsec/transformers/TXFMChain.hpp>

#include "xmlsec/XmlText.h"

namespace {

// The text content of the element its input selects, as UTF-8 bytes.
class TXFMNodeText : public TXFMBase {
public:
    explicit TXFMNodeText(xercesc::DOMDocument* doc) : TXFMBase(doc) {}
    void setInput(TXFMBase* newInput) override {
        input = newInput;
        // Takes the fragment node, or else the whole document, and reads its text content once at
        // setup. With neither, the text stays empty.
        xercesc::DOMNode* node = newInput->getFragmentNode();
        if (!node) node = newInput->getDocument();
        if (node) text_ = XmlToUtf8(node->getTextContent());
    }
    ioType getInputType() const override { return DOM_NODES; }
    ioType getOutputType() const override { return BYTE_STREAM; }
    // The output is bytes, so no node type is reported.
    nodeType getNodeType() const override { return DOM_NODE_NONE; }
    unsigned int readBytes(XMLByte* const toFill, const unsigned int maxToFill) override {
        // offset_ never passes the text size, so this never underflows. A 10-byte text read with
        // maxToFill 4 returns 4, 4, 2 and then 0.
        const size_t n = std::min<size_t>(maxToFill, text_.size() - offset_);
        std::memcpy(toFill, text_.data() + offset_, n);
        offset_ += n;
        return static_cast<unsigned int>(n);
    }

private:
    std::string text_;
    size_t offset_ = 0;
};

// The first (or with `last` the last) child element of `parent` with local name `name`.
xercesc::DOMElement* Child(xercesc::DOMElement* parent, const char* name, bool last) {
    const XmlString wanted = Utf8ToXml(name);
    xercesc::DOMElement* found = nullptr;
    for (xercesc::DOMElement* e = parent->getFirstElementChild(); e;
         e = e->getNextElementSibling()) {
        const XMLCh* local = e->getLocalName();
        // Matches on the local name only, in any namespace. With `last`, later matches overwrite
        // earlier ones.
        if (local && wanted == local) {
            found = e;
            if (!last) break;
        }
    }
    return found;
}

}  // namespace

Base64TextTransform::Base64TextTransform(const XSECEnv* env, xercesc::DOMNode* node)
    : DSIGTransformBase64(env, node) {}

void Base64TextTransform::appendTransformer(TXFMChain* input) {
    TXFMBase* last = input->getLastTxfm();
    // The extractor is added only for node-set input. Byte input goes straight to the base
    // decoder.
    if (last->getOutputType() == TXFMBase::DOM_NODES)
        input->appendTxfm(new TXFMNodeText(mp_txfmNode->getOwnerDocument()));
    DSIGTransformBase64::appendTransformer(input);
}

void Base64TextTransform::AppendTo(DSIGReference* reference, const XSECEnv* env,
                                   xercesc::DOMElement* signature) {
    reference->appendBase64Transform();
    // The element the library just made: the last Transform of the last Reference, which
    // is this one (references are appended in creation order).
    xercesc::DOMElement* at = Child(signature, "SignedInfo", false);
    at = at ? Child(at, "Reference", true) : nullptr;
    at = at ? Child(at, "Transforms", false) : nullptr;
    at = at ? at->getLastElementChild() : nullptr;
    // When the element is not found, the library's own transform stays in place.
    if (!at) return;
    DSIGTransformList* list = reference->getTransforms();
    // Index size-1 is the transform appended just above.
    list->removeTransform(list->getSize() - 1);
    list->addTransform(new Base64TextTransform(env, at));
}
