#pragma once
// The enveloped-signature transform of a reference to the whole document (URI ""), made
// fast for signing: instead of the library's node set of every node but the signature,
// which canonicalisation then searches node by node, the Signature element is taken out of
// the document while the reference is digested, and the document is canonicalised as a
// whole. The digest is the same. Any other input takes the library's own way. One thread
// at a time (the signature goes back in place when the digest is done). Made by
// CanonicalTransform::UseFor.
#include <xsec/dsig/DSIGTransformEnvelope.hpp>

class EnvelopedDocumentTransform : public DSIGTransformEnvelope {
public:
    // `env` (borrowed; must outlive the transform) and the Transform element `node`. With
    // `canonicalize` (the last transform of its reference) the document is also canonicalised
    // (Canonical XML 1.0 without comments, as the library does after a list of transforms
    // that ends in nodes) by our own canonicaliser.
    EnvelopedDocumentTransform(const XSECEnv* env, xercesc::DOMNode* node, bool canonicalize);
    ~EnvelopedDocumentTransform() override = default;
    EnvelopedDocumentTransform(const EnvelopedDocumentTransform&) = delete;
    EnvelopedDocumentTransform& operator=(const EnvelopedDocumentTransform&) = delete;

    void appendTransformer(TXFMChain* input) override;

private:
    bool canonicalize_;
};
