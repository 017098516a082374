#pragma once

#include <memory>
#include <xercesc/util/XercesDefs.hpp>

#include "xades/SignatureTimeStamp.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace XAdES {

class Env;

// The unsigned part of a signature's xds:QualifyingProperties, as far as signature
// timestamps need it. The environment and the DOM are borrowed and must outlive the
// object. One thread.
class QualifyingProps {
public:
    // Over the QualifyingProperties element `element` (may be null: Load raises code 4).
    QualifyingProps(Env& env, xercesc::DOMElement* element);
    ~QualifyingProps();
    QualifyingProps(const QualifyingProps&) = delete;
    QualifyingProps& operator=(const QualifyingProps&) = delete;

    // Reads, raising XAdES::Exception at the first fault:
    //   UnsignedProperties among the children (other elements may precede it): none 4,
    //     more than one 5;
    //   UnsignedSignatureProperties as its first element: else 6; more than one 7;
    //   SignatureTimeStamp as the first element of that: else 15;
    //   then loads a SignatureTimeStamp over it (codes 10 to 13, and 100 without document
    //   or signature value in the environment).
    // Nothing is created: `createMissing` must be false (parts that are missing are
    // faults either way).
    void Load(bool createMissing);

    xercesc::DOMElement* GetElement() const { return element_; }
    // Null until Load found them.
    xercesc::DOMElement* GetUnsignedProperties() const { return unsignedProperties_; }
    xercesc::DOMElement* GetUnsignedSignatureProperties() const {
        return unsignedSignatureProperties_;
    }
    xercesc::DOMElement* GetFirstSignatureTimeStamp() const { return firstSignatureTimeStamp_; }
    // The loaded first timestamp; null until Load got that far.
    SignatureTimeStamp* GetSignatureTimeStamp() const { return signatureTimeStamp_.get(); }

private:
    Env& env_;
    xercesc::DOMElement* element_;
    xercesc::DOMElement* unsignedProperties_ = nullptr;
    xercesc::DOMElement* unsignedSignatureProperties_ = nullptr;
    xercesc::DOMElement* firstSignatureTimeStamp_ = nullptr;
    std::unique_ptr<SignatureTimeStamp> signatureTimeStamp_;
};

}  // namespace XAdES
