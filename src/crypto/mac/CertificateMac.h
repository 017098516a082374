#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crypto/CRLSource.h"
#include "crypto/Certificate.h"
#include "platform/keystore/KeyStore.h"
#include "support/OpenSslHandles.h"

namespace Crypto {

class CertStore;

// A certificate held by a key store: the store and the certificate's DER bytes. A null store
// or empty bytes make a null reference.
struct KeyStoreCertificateRef {
    std::shared_ptr<::Platform::KeyStore> store;
    std::vector<unsigned char> der;
};

// A certificate whose private key the store holds (an identity). Checked on use: a reference
// whose store has no private key for the certificate counts as no identity.
struct KeyStoreIdentityRef {
    std::shared_ptr<::Platform::KeyStore> store;
    std::vector<unsigned char> der;
};

// The certificate over our key store: a parsed OpenSSL copy for reading, the DER bytes, the
// key store that holds (or verifies for) the certificate and whether it holds its private
// key. Private-key operations and digests go to the key store. Owns everything it holds; the
// key store is shared. One thread at a time.
class CertificateMac : public Certificate {
public:
    // A null reference gives an empty certificate (no bytes, no key store).
    explicit CertificateMac(const KeyStoreCertificateRef& ref);
    // Empty unless the store really holds the certificate's private key.
    explicit CertificateMac(const KeyStoreIdentityRef& ref);
    // Copies the bytes. Bytes that parse as a certificate get a key store certificate
    // reference in `keyStore`, or in the user's key store when it is null; no identity.
    CertificateMac(const unsigned char* der, unsigned long length,
                   std::shared_ptr<::Platform::KeyStore> keyStore = nullptr);
    // Copies certificate, bytes and references; the copy starts unvalidated.
    CertificateMac(const CertificateMac& other);
    CertificateMac& operator=(const CertificateMac& other);
    ~CertificateMac() override;

    // Assigning another implementation's certificate does nothing.
    Certificate& operator=(Certificate const& other) override;

    std::string Subject() override;
    std::string Issuer() override;
    std::string SubjectDN() override;
    std::string IssuerDN() override;
    bool HasPrivateKey() override;
    BigInteger SerialNumber() override;
    std::vector<unsigned char> Hash() override;
    std::vector<unsigned char> SKI() override;
    bool OutputDER(std::vector<unsigned char>& out) override;
    // No CRL is kept with a certificate: false, `out` untouched.
    bool OutputCRL(std::vector<unsigned char>& out) override;
    time_t NotAfter() override;
    void Validate(bool checkRevocation) override;
    CryptoStatus TimeValidity() override;
    CryptoStatus ChainValidity() override;
    CryptoStatus CRLValidity() override;
    std::string Status() override;
    int Error() override;
    int GetAlgorithm() override;
    std::vector<unsigned char> SignHash(Crypto::Hash* hash) override;
    CryptoStatus VerifyHash(Crypto::Hash* hash, std::vector<unsigned char>* signature) override;
    std::set<KeyUsage::Usages> CertKeyUsage() override;

    // Decrypts with the private key: padding 10 removes PKCS#1 v1.5 padding, 0 returns the
    // raw block with its leading zero bytes. Empty without an identity, for empty data, on
    // any failure and for results of 8192 bytes or more.
    std::vector<unsigned char> Decrypt(const std::vector<unsigned char>& data,
                                       unsigned int padding);

    // True when a CRL for this certificate was fetched from its distribution points into
    // `out` (through the installed CRLSource, which tries the next location when `check`
    // refuses the bytes of one; false when none is installed).
    bool DownloadCRL(const CRLCheck& check, std::vector<unsigned char>& out);

    // True when a CRL's revoked list holds this certificate's serial number (the raw
    // ASN.1 INTEGER); false for a CRL without that list or a certificate not parsed.
    bool IsRevoked(const X509_CRL* crl) const;

    // The parsed certificate, owned by this object; null when the bytes did not parse.
    const X509* GetX509() const { return x509_.get(); }
    // The key store holding the certificate reference; null without one.
    const std::shared_ptr<::Platform::KeyStore>& GetKeyStore() const { return keyStore_; }
    // kStatusCancelled or kStatusWrongSecret once the user did not unlock this certificate's
    // key, kStatusPinLocked or kStatusTokenAbsent once its token could not be used; later
    // SignHash and Decrypt calls then fail at once instead of asking again.
    // kStatusSuccess otherwise.
    ::Platform::KeyStoreStatus KeyLockStatus() const { return keyLock_; }

private:
    void ResetValidation();
    void CopyFrom(const CertificateMac& other);
    void CheckRevocationStatus(CertStore& store);
    // Notes a key operation's status: whether the user left the key locked.
    void NoteKeyStatus(::Platform::KeyStoreStatus status);

    CryptoStatus timeValidity_ = Unknown;
    CryptoStatus crlValidity_ = Unknown;
    CryptoStatus chainValidity_ = Unknown;
    std::string status_ = "XXXX";
    int32_t error_ = 0;
    OpenSsl::X509Ptr x509_;
    // The key store certificate reference is keyStore_ with der_; the identity reference
    // additionally has identity_ set (checked against the store when it was made).
    std::shared_ptr<::Platform::KeyStore> keyStore_;
    bool identity_ = false;
    std::vector<unsigned char> der_;
    ::Platform::KeyStoreStatus keyLock_ = ::Platform::kStatusSuccess;
};

}  // namespace Crypto
