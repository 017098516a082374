#pragma once
// The enveloped-signature transform of a reference to the whole document (URI ""), made
// fast for signing: instead of the library's node set of every node but the signature,
// which canonicalisation then searches node by node, the Signature element is taken out of
// the document while the reference is digested, and the document is canonicalised as a
// whole. The digest is the same. Any other input takes the library's own way. One thread
// at a time; only for signing (the signature goes back in place when the digest is done).
#include <xsec/dsig/DSIGTransformEnvelope.hpp>

class DSIGSignature;

class EnvelopedDocumentTransform : public DSIGTransformEnvelope {
public:
    // `env` (borrowed; must outlive the transform) and the Transform element `node`.
    EnvelopedDocumentTransform(const XSECEnv* env, xercesc::DOMNode* node);
    ~EnvelopedDocumentTransform() override = default;
    EnvelopedDocumentTransform(const EnvelopedDocumentTransform&) = delete;
    EnvelopedDocumentTransform& operator=(const EnvelopedDocumentTransform&) = delete;

    void appendTransformer(TXFMChain* input) override;

    // Replaces the enveloped-signature transforms of every reference of `signature` by
    // this kind, over the same Transform elements.
    static void UseFor(DSIGSignature* signature);
};
