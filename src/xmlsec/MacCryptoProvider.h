#pragma once

#include <xsec/enc/OpenSSL/OpenSSLCryptoProvider.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>

// The crypto provider handed to XML-Security-C (XSECPlatformUtils::Initialise), which owns
// it from then on. Digests, HMACs, symmetric keys, X.509 and DSA/EC objects are the library's
// OpenSSL ones, the base64 codec is the library's portable one, and RSA keys are MacKeyRSA,
// whose private-key operations go to the certificate it was made from.
//
// Every factory returns a new object owned by the caller. A failing allocation raises
// XSECException MemoryAllocationFail; an XSECCryptoException raised while constructing is
// raised again as XSECException CryptoProviderError with its message. The provider itself
// has no mutable state; the objects it makes are used on one thread at a time.
class MacCryptoProvider : public XSECCryptoProvider {
public:
    // Loads OpenSSL's algorithms and error texts.
    MacCryptoProvider();
    ~MacCryptoProvider() override;
    MacCryptoProvider(const MacCryptoProvider&) = delete;
    MacCryptoProvider& operator=(const MacCryptoProvider&) = delete;

    unsigned int getMaxHashSize() const override;

    // The URI forms map the URI to a type and call these.
    using XSECCryptoProvider::hash;
    using XSECCryptoProvider::HMAC;
    // SHA-1, MD5, SHA-224, SHA-256, SHA-384, SHA-512; null for any other type.
    XSECCryptoHash* hash(XSECCryptoHash::HashType type) const override;
    XSECCryptoHash* HMAC(XSECCryptoHash::HashType type) const override;

    XSECCryptoKeyHMAC* keyHMAC() const override;
    // The library's own base64 codec (not OpenSSL's).
    XSECCryptoBase64* base64() const override;
    XSECCryptoKeyDSA* keyDSA() const override;
    // An empty MacKeyRSA: no certificate, no numbers.
    XSECCryptoKeyRSA* keyRSA() const override;
    XSECCryptoKeyEC* keyEC() const override;
    // A public key from DER (SubjectPublicKeyInfo), as the library's OpenSSL provider makes
    // it; DSA keys are WideDsaKey, which verifies any size of q.
    XSECCryptoKey* keyDER(const char* buf, unsigned long buflen, bool base64) const override;
    XSECCryptoX509* X509() const override;

    // True for 3DES-192, AES-128, AES-192 and AES-256.
    bool algorithmSupported(XSECCryptoSymmetricKey::SymmetricKeyType alg) const override;
    // True for SHA-1 and MD5 only, although hash() also serves the SHA-2 types.
    bool algorithmSupported(XSECCryptoHash::HashType alg) const override;
    XSECCryptoSymmetricKey* keySymmetric(
        XSECCryptoSymmetricKey::SymmetricKeyType alg) const override;

    // Fills `buffer` with `numOctets` random bytes and returns `numOctets`. Raises
    // XSECCryptoException GeneralError when OpenSSL's generator is not seeded or fails.
    unsigned int getRandom(unsigned char* buffer, unsigned int numOctets) const override;

    // "MacOSXProvider".
    const XMLCh* getProviderName() const override;

private:
    // Serves the calls this provider passes on unchanged (EC and DER keys, the digest size).
    OpenSSLCryptoProvider openssl_;
};
