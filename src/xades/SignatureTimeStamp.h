#pragma once

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace XAdES {

class Env;

// One xds:SignatureTimeStamp of a signature's unsigned properties: its HashDataInfo and
// XMLTimeStamp elements and the timestamp token's ds:Signature inside the latter. The
// environment and the DOM are borrowed and must outlive the object. One thread.
class SignatureTimeStamp {
public:
    // Over the SignatureTimeStamp element `element` (may be null; Load then raises).
    SignatureTimeStamp(Env& env, xercesc::DOMElement* element);
    SignatureTimeStamp(const SignatureTimeStamp&) = delete;
    SignatureTimeStamp& operator=(const SignatureTimeStamp&) = delete;

    // Reads the structure: HashDataInfo is the first element (else code 10) and the only
    // one (else 11); XMLTimeStamp is the element right after it (else 12) and the only one
    // after it (else 13). Code 100 "SignatureTimeStamp::Load" when there is no element, or
    // the environment has no document or no signature value. Raises XAdES::Exception.
    void Load();

    // Takes the first element of XMLTimeStamp as the token's signature and records it in
    // the environment as checked; it must be a ds:Signature (else code 3, empty message).
    // Does nothing before Load found XMLTimeStamp.
    void LocateTimeStampSig();

    xercesc::DOMElement* GetElement() const { return element_; }
    xercesc::DOMElement* GetHashDataInfo() const { return hashDataInfo_; }
    xercesc::DOMElement* GetXMLTimeStamp() const { return xmlTimeStamp_; }
    // Null until LocateTimeStampSig found it.
    xercesc::DOMElement* GetTimeStampSignature() const { return timeStampSignature_; }

private:
    Env& env_;
    xercesc::DOMElement* element_;
    xercesc::DOMElement* hashDataInfo_ = nullptr;
    xercesc::DOMElement* xmlTimeStamp_ = nullptr;
    xercesc::DOMElement* timeStampSignature_ = nullptr;
};

}  // namespace XAdES
