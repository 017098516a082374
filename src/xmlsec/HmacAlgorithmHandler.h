#pragma once
// The signature algorithm handler of the HMAC methods. XML-Security-C 2.0.4 measures
// HMACOutputLength in bits against the hash length in bytes and so refuses every truncated
// HMAC; this handler checks the length as XML-DSig 1.1 asks (at least 80 bits and half the
// hash, at most the hash) and compares the truncated value itself. Everything else (signing,
// other keys) is the library's default handler.
#include <xercesc/dom/DOMElement.hpp>
#include <xsec/dsig/DSIGAlgorithmHandlerDefault.hpp>

class HmacAlgorithmHandler : public DSIGAlgorithmHandlerDefault {
public:
    XSECAlgorithmHandler* clone() const override;

    bool verifyBase64Signature(TXFMChain* inputBytes, const XMLCh* uri, const char* sig,
                               unsigned int outputLength, const XSECCryptoKey* key) const override;

    // Registers the handler for every HMAC method; after XSECPlatformUtils::Initialise.
    static void Register();

    // Raises when the SignatureMethod element `method` has an HMACOutputLength that is not a
    // positive number: the library reads "0" as no truncation at all.
    static void CheckLengthElement(const xercesc::DOMElement* method);

    // Whether `uri` is one of the HMAC signature methods.
    static bool IsHmacMethod(const XMLCh* uri);
};
