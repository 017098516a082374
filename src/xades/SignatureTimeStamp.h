#pragma once

#include <memory>
#include <vector>
#include <xercesc/util/XercesDefs.hpp>

#include "xmlsec/XmlText.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace Crypto {
class CertificateMac;
}

namespace XAdES {

class Env;

// One xds:SignatureTimeStamp of a signature's unsigned properties: its HashDataInfo and
// XMLTimeStamp elements and the timestamp token's ds:Signature inside the latter. The
// environment and the DOM are borrowed and must outlive the object. One thread.
class SignatureTimeStamp {
public:
    // Over the SignatureTimeStamp element `element` (may be null; Load then raises).
    SignatureTimeStamp(Env& env, xercesc::DOMElement* element);
    ~SignatureTimeStamp();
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

    // Checks the token's own signature as a document of its own (serialised and parsed
    // again, so that nothing around it enters its references): LocateTimeStampSig, then
    // reads the reference URIs, LoadCertificate, and verifies with the certificate's key.
    // True when references and signature value hold under that key; false when there is
    // no certificate or usable key. Any failure of the check itself (parse, library,
    // KeyInfo, a reference to anything outside the token) raises code 25;
    // LocateTimeStampSig may raise code 3.
    bool VerifySignature();

    // The TSA certificate from the one KeyInfo child of the token signature, whose
    // non-empty "Id" a reference URI must name; the certificate is taken from the token
    // even when the user's store lacks it (not validated here). Raises code 25 when the
    // KeyInfo is missing, duplicated or unreferenced.
    void LoadCertificate(xercesc::DOMElement* tokenSignature);

    // The ts:TimeStampInfo of the token (borrowed from the document): the first element of
    // the token's first ds:Object, whose "Id" a reference URI must name. Raises code 25
    // when no references were read, 26 without such an Object or TimeStampInfo, 27 when
    // the Object is not referenced.
    xercesc::DOMElement* GetTimeStampInfo();

    // Shared with the entries that report it; null until LoadCertificate found one.
    const std::shared_ptr<Crypto::CertificateMac>& GetCertificate() const { return certificate_; }
    const std::vector<XmlString>& GetReferenceURIs() const { return referenceURIs_; }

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
    std::shared_ptr<Crypto::CertificateMac> certificate_;
    std::vector<XmlString> referenceURIs_;

    // True when a reference URI less its "#" equals `id` (non-empty).
    bool IsReferenced(const XMLCh* id) const;
};

}  // namespace XAdES
