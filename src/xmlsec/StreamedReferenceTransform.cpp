/*
 * Makes a reference's digest read fixed canonical bytes. UseFor empties the first reference's
 * transform list and puts one StreamedReferenceTransform in it, reusing the first transform's
 * environment and node. When the library builds the chain, appendTransformer appends a
 * TXFMGivenBytes that serves the borrowed bytes and never reads from the chain before it.
 */
#include "xmlsec/StreamedReferenceTransform.h"

#include <algorithm>
#include <cstring>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>
#include <xsec/transformers/TXFMBase.hpp>
#include <xsec/transformers/TXFMChain.hpp>

#include "xmlsec/TransformParts.h"

namespace {

// Bytes given beforehand, whatever the chain's input was.
class TXFMGivenBytes : public TXFMBase {
public:
    TXFMGivenBytes(xercesc::DOMDocument* doc, const std::string& bytes)
        : TXFMBase(doc), bytes_(bytes) {}
    void setInput(TXFMBase* newInput) override {
        // The previous transform is kept only to satisfy the chain; its output is never read.
        input = newInput;
        keepComments = false;
    }
    ioType getInputType() const override { return DOM_NODES; }
    ioType getOutputType() const override { return BYTE_STREAM; }
    nodeType getNodeType() const override { return DOM_NODE_NONE; }
    unsigned int readBytes(XMLByte* const toFill, const unsigned int maxToFill) override {
        // Returns what is left, up to maxToFill, and 0 once everything is served; read_ is never
        // reset, so a second pass over the same object reads nothing.
        const std::size_t n = std::min<std::size_t>(maxToFill, bytes_.size() - read_);
        std::memcpy(toFill, bytes_.data() + read_, n);
        read_ += n;
        return static_cast<unsigned int>(n);
    }

private:
    const std::string& bytes_;
    std::size_t read_ = 0;
};

}  // namespace

StreamedReferenceTransform::StreamedReferenceTransform(const XSECEnv* env, xercesc::DOMNode* node,
                                                       const std::string& bytes)
    : DSIGTransformEnvelope(env, node), bytes_(bytes) {}

void StreamedReferenceTransform::appendTransformer(TXFMChain* input) {
    input->appendTxfm(new TXFMGivenBytes(mp_txfmNode->getOwnerDocument(), bytes_));
}

void StreamedReferenceTransform::UseFor(DSIGSignature* signature, const std::string& bytes) {
    // Assumes the first reference has at least one transform; item(0) is used unchecked.
    DSIGTransformList* list = signature->getReferenceList()->item(0)->getTransforms();
    DSIGTransform* first = list->item(0);
    // Env and node are read before Clear, because afterwards the list holds no transform to take
    // them from.
    const XSECEnv* env = TransformParts::Env(first);
    xercesc::DOMNode* node = TransformParts::Node(first);
    TransformParts::Clear(list);
    list->addTransform(new StreamedReferenceTransform(env, node, bytes));
}
