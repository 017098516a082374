#pragma once

#include <memory>
#include <string>
#include <xercesc/util/XercesDefs.hpp>

#include "crypto/Hash.h"
#include "xades/QualifyingProps.h"
#include "xades/TSInfo.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace XAdES {

class Env;

// A ds:Signature read as a XAdES signature: its SignatureValue, its one
// xds:QualifyingProperties and their unsigned part. The environment and the DOM are
// borrowed and must outlive the object. One thread.
class Signature {
public:
    // Over the signature element `element` (may be null: the reading steps raise). Makes
    // the element's prefix with its colon the environment's XML-DSig prefix ("" when the
    // element has none).
    Signature(Env& env, xercesc::DOMElement* element);
    ~Signature();
    Signature(const Signature&) = delete;
    Signature& operator=(const Signature&) = delete;

    // The one ds:SignatureValue child becomes the environment's signature value: none
    // raises code 8, more than one 9.
    void LocateSignatureValue();

    // Finds the qualifying properties: each ds:Object child whose first element is the
    // only xds:QualifyingProperties in it counts. Its "Target" must be non-empty and, less
    // its first character, equal the signature's "Id" (empty when absent), else code 3
    // "Invalid XAdES structure present."; more than one such object also 3; none 23.
    void LocateQProperties();

    // The steps before any timestamp is examined, raising XAdES::Exception: code 100
    // "Signature::Verify" without a document in the environment, LocateSignatureValue,
    // LocateQProperties, and a new QualifyingProps over the element found, loaded without
    // creating anything (codes 4 to 7, 15, 10 to 13).
    void LoadStructure();

    // LoadStructure, the digest of the signature value, then every SignatureTimeStamp of
    // the unsigned signature properties in document order, each appended to `list` as a
    // TSInfo. A fault of one timestamp is its entry's status and never stops the others.
    // True when every entry has status 0 (also when there is none). Raises
    // XAdES::Exception for faults before any timestamp is examined (the list stays
    // unchanged), code 30 when the digest is not 20 bytes.
    bool Verify(TSInfoList& list);

    // The SHA-1 of the canonical (C14N 1.0) SignatureValue element, which the timestamp
    // tokens cover. The XML-DSig namespace is declared on the element for the computation
    // when it does not declare it itself, and the document is left as it was. Needs
    // LocateSignatureValue; code 100 without a signature value or hash.
    std::vector<unsigned char> CalculateDigest();

    xercesc::DOMElement* GetElement() const { return element_; }
    // Null until LocateQProperties found it.
    xercesc::DOMElement* GetQualifyingPropertiesElement() const { return qualifyingProperties_; }
    // Null until LoadStructure made it.
    QualifyingProps* GetQualifyingProps() const { return qualifyingProps_.get(); }
    // The "Id" attribute, read by LocateQProperties.
    const std::string& GetSignatureId() const { return signatureId_; }

private:
    Env& env_;
    xercesc::DOMElement* element_;
    xercesc::DOMElement* qualifyingProperties_ = nullptr;
    std::unique_ptr<QualifyingProps> qualifyingProps_;
    std::string signatureId_;
    std::unique_ptr<Crypto::Hash> hash_;
};

}  // namespace XAdES
