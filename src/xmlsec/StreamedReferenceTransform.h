#pragma once
// The transforms of a reference to the whole document whose canonical bytes were made
// beforehand, while the document was streamed (StreamedDocument): the reference digests
// those bytes instead of the document the signature's DOM belongs to (which holds only the
// signature). One thread at a time, like the library's chains.

#include <string>
#include <xsec/dsig/DSIGTransformEnvelope.hpp>

class DSIGSignature;

class StreamedReferenceTransform : public DSIGTransformEnvelope {
public:
    // `env` (borrowed; must outlive the transform), the first Transform element `node` and
    // the canonical `bytes` (borrowed; must outlive every digest of the reference).
    StreamedReferenceTransform(const XSECEnv* env, xercesc::DOMNode* node,
                               const std::string& bytes);
    StreamedReferenceTransform(const StreamedReferenceTransform&) = delete;
    StreamedReferenceTransform& operator=(const StreamedReferenceTransform&) = delete;

    void appendTransformer(TXFMChain* input) override;

    // Replaces the whole transform list of the first reference of the loaded `signature`
    // (the caller has made sure it is an enveloped whole-document one) with this transform.
    static void UseFor(DSIGSignature* signature, const std::string& bytes);

private:
    const std::string& bytes_;
};
