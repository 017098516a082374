#pragma once

#include <memory>
#include <xsec/enc/XSECCryptoKeyRSA.hpp>

#include "support/OpenSslHandles.h"

namespace Crypto {
class Certificate;
}

// The RSA key of XML-Security-C for keys held by the certificate layer. Public-key operations
// (verify, encrypt) run in OpenSSL on the key's public numbers; private-key operations (sign a
// digest, decrypt a key) go to the certificate, so the private key never leaves the key store.
//
// Failures raise XSECCryptoException RSAError with fixed texts, except a signature that does
// not match, which verifySHA1PKCS1Base64Signature answers with false. One thread at a time.
class MacKeyRSA : public XSECCryptoKeyRSA {
public:
    // No certificate and no numbers; the library loads them from an RSAKeyValue.
    MacKeyRSA();
    // Keeps `certificate` (borrowed; it must outlive the key; null allowed) and copies the
    // public numbers of its key when that is an RSA key.
    explicit MacKeyRSA(Crypto::Certificate* certificate);
    ~MacKeyRSA() override;
    MacKeyRSA(const MacKeyRSA&) = delete;
    MacKeyRSA& operator=(const MacKeyRSA&) = delete;

    // KEY_NONE without numbers; KEY_RSA_PAIR when the certificate holds a private key;
    // KEY_RSA_PUBLIC when the modulus is present; otherwise KEY_NONE.
    KeyType getKeyType() const override;
    // The library's name of its OpenSSL provider (DSIGConstants::s_unicodeStrPROVOpenSSL).
    const XMLCh* getProviderName() const override;
    // A public key with copies of the numbers and no certificate; the caller owns it.
    XSECCryptoKey* clone() const override;

    // PKCS#1 v1.5 over the DigestInfo of `type` and the digest, with the public numbers. The
    // base64 text may hold line breaks. False when it does not match, also for a signature
    // longer than 1024 bytes.
    bool verifySHA1PKCS1Base64Signature(const unsigned char* hashBuf, unsigned int hashLen,
                                        const char* base64Signature, unsigned int sigLen,
                                        XSECCryptoHash::HashType type) const override;
    // Signs the digest (SHA-1, MD5, SHA-256, SHA-384 or SHA-512) through the certificate and
    // writes the signature as base64 in lines of 64 characters, each ending in a line feed.
    // Returns the characters written; raises when they do not all fit into the buffer.
    unsigned int signSHA1PKCS1Base64Signature(unsigned char* hashBuf, unsigned int hashLen,
                                              char* base64SignatureBuf,
                                              unsigned int base64SignatureBufLen,
                                              XSECCryptoHash::HashType type) const override;
    // Decrypts through the certificate: PAD_PKCS_1_5, or PAD_OAEP with the digest of `hashURI`
    // and MGF1 of `mgfURI` (SHA-1 when null or empty) and `params` as label. Writes at most
    // `maxOutLength` bytes and returns their number.
    unsigned int privateDecrypt(const unsigned char* inBuf, unsigned char* plainBuf,
                                unsigned int inLength, unsigned int maxOutLength,
                                PaddingType padding, const XMLCh* hashURI = nullptr,
                                const XMLCh* mgfURI = nullptr, unsigned char* params = nullptr,
                                unsigned int paramsLen = 0) const override;
    // Encrypts with the public numbers, padded as privateDecrypt expects. Writes at most
    // `maxOutLength` bytes and returns their number (the modulus size).
    unsigned int publicEncrypt(const unsigned char* inBuf, unsigned char* cipherBuf,
                               unsigned int inLength, unsigned int maxOutLength,
                               PaddingType padding, const XMLCh* hashURI = nullptr,
                               const XMLCh* mgfURI = nullptr, unsigned char* params = nullptr,
                               unsigned int paramsLen = 0) const override;

    // The modulus size in bytes; 0 without a modulus.
    unsigned int getLength() const override;

    // Set the modulus, respectively the public exponent, from base64 of the big-endian number.
    void loadPublicModulusBase64BigNums(const char* b64, unsigned int len) override;
    void loadPublicExponentBase64BigNums(const char* b64, unsigned int len) override;

private:
    Crypto::Certificate* certificate_ = nullptr;
    // The public numbers; a loaded key has at least one of them.
    OpenSsl::BignumPtr modulus_;
    OpenSsl::BignumPtr exponent_;
};
