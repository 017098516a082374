#pragma once

#include <memory>
#include <string>
#include <xercesc/util/XercesDefs.hpp>

#include "xades/QualifyingProps.h"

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
};

}  // namespace XAdES
