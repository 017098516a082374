#pragma once

#include <string>
#include <xsec/dsig/DSIGKeyInfoX509.hpp>

class DSIGSignature;
class XSECEnv;

// The X509Data element of a signature's KeyInfo: everything the library's DSIGKeyInfoX509
// writes, plus an X509Certificate element that carries an Id and is covered by a reference
// of the signature, so that the signature value also protects the signer's certificate.
// The signature's KeyInfo list owns the object (QvexKeyInfo::appendX509Data puts it there).
// One signature, one thread.
class DSIGKeyInfoQvex : public DSIGKeyInfoX509 {
public:
    // Over the X509Data element `x509Data` (borrowed) of the signature whose environment is
    // `env` (borrowed; both must outlive this object).
    DSIGKeyInfoQvex(const XSECEnv* env, xercesc::DOMNode* x509Data);
    ~DSIGKeyInfoQvex() override;
    DSIGKeyInfoQvex(const DSIGKeyInfoQvex&) = delete;
    DSIGKeyInfoQvex& operator=(const DSIGKeyInfoQvex&) = delete;

    // Appends an X509Certificate element (XML-DSig namespace, the signature's prefix) holding
    // `base64Certificate`, with the attribute `idAttributeName` (no namespace) set to a new
    // MakeUuidString text and declared as an Id of the DOM, and records the certificate in
    // this object's certificate list as the library does for its own X509Certificate
    // elements. When `signature` is not null it gets a reference to "#" and that text with
    // `digestMethod` (a digest URI) and no transforms. Raises the DOM's and the library's
    // exceptions (a certificate text the crypto provider cannot load raises
    // XSECCryptoException; an Id attribute name that is no XML name a DOMException).
    void appendX509CertificateWithReference(const XMLCh* base64Certificate,
                                            DSIGSignature* signature, const XMLCh* digestMethod,
                                            const std::string& idAttributeName);

    // The environment a KeyInfo object of the library was made with (the library keeps the
    // signature's environment to itself); null for null.
    static const XSECEnv* EnvironmentOf(const DSIGKeyInfo* keyInfo);
};
