#pragma once

#include <memory>
#include <string>
#include <vector>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace Crypto {
class Platform;
}

namespace XAdES {

// What the XAdES objects of one verification run share: the document, the SignatureValue
// of the signature being handled, the timestamp token signatures already checked, the
// XML-DSig prefix of the current signature and the crypto platform. Nothing DOM is owned.
// One run, one thread.
class Env {
public:
    Env();
    // Deletes the platform when the environment made it.
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    // The document being verified (borrowed; null until set).
    void SetDocument(xercesc::DOMDocument* document) { document_ = document; }
    xercesc::DOMDocument* GetDocument() const { return document_; }

    // The SignatureValue element of the current signature (borrowed; may be null).
    void SetSignatureValue(xercesc::DOMElement* element) { signatureValue_ = element; }
    xercesc::DOMElement* GetSignatureValue() const { return signatureValue_; }

    // The current signature's XML-DSig prefix with its colon ("ds:"), "" when unprefixed.
    void SetDSigPrefix(const std::string& prefix) { dsigPrefix_ = prefix; }
    const std::string& GetDSigPrefix() const { return dsigPrefix_; }

    // Records a timestamp token's Signature element (borrowed) as checked.
    void AddCheckedSignature(xercesc::DOMElement* signature);
    // True when `element` was recorded as checked.
    bool IsElementInStack(const xercesc::DOMElement* element) const;

    // Uses `platform` (borrowed; it must outlive its use here) from now on; null is
    // ignored. A platform the environment made itself is deleted.
    void SetCryptoPlatform(Crypto::Platform* platform);
    // The platform set, else one the environment makes on first use and owns.
    Crypto::Platform* GetCryptoPlatform();

private:
    xercesc::DOMDocument* document_ = nullptr;
    xercesc::DOMElement* signatureValue_ = nullptr;
    std::vector<xercesc::DOMElement*> checked_;
    std::string dsigPrefix_;
    Crypto::Platform* platform_ = nullptr;
    std::unique_ptr<Crypto::Platform> ownedPlatform_;
};

}  // namespace XAdES
