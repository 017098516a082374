#pragma once
// Our own canonicaliser (Canonicalizer) in the signature library's transform chains: the
// canonicalisation transforms of Canonical XML 1.0 and Exclusive XML Canonicalization 1.0
// whose input is a whole document (also without its enveloped signature) or one element
// (a same-document "#id" reference) digest our canonical bytes; every other input (node
// sets of XPath or the library's enveloped transform, byte streams, C14N 1.1) keeps the
// library's own canonicaliser. One thread at a time, like the library's chains.

#include <memory>
#include <xsec/dsig/DSIGTransformC14n.hpp>
#include <xsec/transformers/TXFMBase.hpp>

#include "xmlsec/Canonicalizer.h"

class DSIGSignature;

// The canonical form of its input as a byte stream.
class TXFMCanonical : public TXFMBase {
public:
    TXFMCanonical(xercesc::DOMDocument* doc, C14nOptions options);
    ~TXFMCanonical() override;
    TXFMCanonical(const TXFMCanonical&) = delete;
    TXFMCanonical& operator=(const TXFMCanonical&) = delete;

    // Whether `last`, the end of a chain, gives what this transform canonicalises: a whole
    // document or one element, namespaces not expanded.
    static bool Accepts(TXFMBase* last);

    void setInput(TXFMBase* newInput) override;
    ioType getInputType() const override { return DOM_NODES; }
    ioType getOutputType() const override { return BYTE_STREAM; }
    nodeType getNodeType() const override { return DOM_NODE_NONE; }
    unsigned int readBytes(XMLByte* const toFill, const unsigned int maxToFill) override;

private:
    C14nOptions options_;
    std::unique_ptr<Canonicalizer> canonicalizer_;
};

class CanonicalTransform : public DSIGTransformC14n {
public:
    // `env` (borrowed; must outlive the transform) and the Transform element `node`.
    CanonicalTransform(const XSECEnv* env, xercesc::DOMNode* node);
    CanonicalTransform(const CanonicalTransform&) = delete;
    CanonicalTransform& operator=(const CanonicalTransform&) = delete;

    void appendTransformer(TXFMChain* input) override;

    // Gives every reference of `signature` whose transforms are an optional enveloped-
    // signature transform followed by canonicalisations these transforms, over the same
    // Transform elements (the enveloped one as EnvelopedDocumentTransform). Others keep
    // theirs.
    static void UseFor(DSIGSignature* signature);
};
