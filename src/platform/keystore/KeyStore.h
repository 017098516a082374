#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

using Bytes = std::vector<unsigned char>;

// Outcome of a key-store operation: 0 is success, anything else a failure that callers log
// (StatusText gives the words) before they go on with an empty result.
using KeyStoreStatus = int32_t;

// Codes every backend uses for the same situations. The certificate layer tests for
// kStatusSignatureMismatch, kStatusSignatureInvalid and kStatusCertRevoked by value.
constexpr KeyStoreStatus kStatusSuccess = 0;
// No such item: no private key for the certificate, no such certificate, no cached CRL.
constexpr KeyStoreStatus kStatusItemNotFound = -25300;
// The signature does not match the digest.
constexpr KeyStoreStatus kStatusSignatureMismatch = static_cast<KeyStoreStatus>(0x8001094Au);
// The signature cannot be one of this key (for example of the wrong length).
constexpr KeyStoreStatus kStatusSignatureInvalid = static_cast<KeyStoreStatus>(0x8001094Bu);
// Trust evidence: a cached CRL of the issuer lists the certificate.
constexpr KeyStoreStatus kStatusCertRevoked = static_cast<KeyStoreStatus>(0x8001210Cu);

// Codes of this layer's own (0x8051xxxx). Operation failures:
constexpr KeyStoreStatus kStatusInvalidInput = static_cast<KeyStoreStatus>(0x80510001u);
constexpr KeyStoreStatus kStatusUnsupported = static_cast<KeyStoreStatus>(0x80510002u);
constexpr KeyStoreStatus kStatusCryptoFailure = static_cast<KeyStoreStatus>(0x80510003u);
constexpr KeyStoreStatus kStatusIoFailure = static_cast<KeyStoreStatus>(0x80510004u);
// The CRL is not issued and signed by the certificate given as its signer.
constexpr KeyStoreStatus kStatusCrlNotBySigner = static_cast<KeyStoreStatus>(0x80510005u);
// The user cancelled the password or PIN prompt of a locked key (or nobody could answer it).
constexpr KeyStoreStatus kStatusCancelled = static_cast<KeyStoreStatus>(0x80510006u);
// Every password or PIN entered for a locked key was wrong.
constexpr KeyStoreStatus kStatusWrongSecret = static_cast<KeyStoreStatus>(0x80510007u);
// The token holding the key is locked: too many wrong PINs (only its SO PIN can unlock it).
constexpr KeyStoreStatus kStatusPinLocked = static_cast<KeyStoreStatus>(0x80510010u);
// The key's certificate was listed from a token that is no longer there (removed, or its
// module no longer configured).
constexpr KeyStoreStatus kStatusTokenAbsent = static_cast<KeyStoreStatus>(0x80510011u);
// True for the statuses above that leave a key locked: the operation ends with them.
constexpr bool IsKeyLockStatus(KeyStoreStatus status) {
    return status == kStatusCancelled || status == kStatusWrongSecret ||
           status == kStatusPinLocked || status == kStatusTokenAbsent;
}
// Trust evidence of one certificate of a chain:
constexpr KeyStoreStatus kStatusCertExpired = static_cast<KeyStoreStatus>(0x80512001u);
constexpr KeyStoreStatus kStatusCertNotYetValid = static_cast<KeyStoreStatus>(0x80512002u);
// The issuer of this certificate is in neither the Root nor the Other store.
constexpr KeyStoreStatus kStatusIssuerNotFound = static_cast<KeyStoreStatus>(0x80512003u);
// The chain ends in a self-signed certificate that is not a trust anchor.
constexpr KeyStoreStatus kStatusUntrustedRoot = static_cast<KeyStoreStatus>(0x80512004u);
constexpr KeyStoreStatus kStatusCertSignatureInvalid = static_cast<KeyStoreStatus>(0x80512005u);
// Constraints, extensions or encoding make the certificate unusable in the chain.
constexpr KeyStoreStatus kStatusCertInvalid = static_cast<KeyStoreStatus>(0x80512006u);
// A cached CRL for this certificate exists but cannot be used (signature, scope, dates).
constexpr KeyStoreStatus kStatusCrlUnusable = static_cast<KeyStoreStatus>(0x80512007u);
// The evaluation itself failed for this certificate (memory, internal error).
constexpr KeyStoreStatus kStatusTrustInternal = static_cast<KeyStoreStatus>(0x80512008u);
// The user's certificate database marks the certificate as not trusted (result Deny).
constexpr KeyStoreStatus kStatusCertDistrusted = static_cast<KeyStoreStatus>(0x80512009u);

// Readable English text for a code above; "key store status 0x%08X" for any other.
std::string KeyStoreStatusText(KeyStoreStatus status);

enum class StoreKind {
    Personal = 0,  // the user's certificates that have a private key in the store
    Root = 1,      // trust anchors
    Other = 2,     // every further certificate of the user, with or without key
};

// Where the private key of an identity lives, for the user (the chooser shows it).
enum class KeyLocationKind {
    File = 0,     // a file of the key-store folder; label: its name in personal/
    Token = 1,    // a PKCS#11 token; label: the token's label
    Firefox = 2,  // a Firefox (NSS) certificate database; label: the database or profile
};

struct KeyLocation {
    KeyLocationKind kind = KeyLocationKind::File;
    std::string label;
};

enum class DigestType { MD5 = 0, SHA1 = 1, SHA256 = 2, SHA384 = 3, SHA512 = 4 };

// Padding codes of Decrypt.
constexpr unsigned int kPaddingNone = 0;    // raw RSA: the whole block, leading zeros kept
constexpr unsigned int kPaddingPkcs1 = 10;  // PKCS#1 v1.5 type 2, removed by the store

// Result kinds of a trust evaluation (the values are fixed: callers store and log them).
enum class TrustResult : uint32_t {
    Invalid = 0,  // no evaluation took place
    Proceed = 1,  // the chain verified up to a trust anchor
    Confirm = 2,
    Deny = 3,
    Unspecified = 4,
    RecoverableTrustFailure = 5,
    FatalTrustFailure = 6,
    OtherError = 7,
};

struct TrustElement {
    Bytes der;                                // the certificate
    std::vector<KeyStoreStatus> statusCodes;  // what is wrong with it; empty when nothing
};

struct TrustEvaluation {
    TrustResult result = TrustResult::Invalid;
    // The evaluated certificate first, then each issuer as far as the chain was built.
    std::vector<TrustElement> chain;
};

// An incremental message digest. One object serves one thread at a time.
class Digest {
public:
    virtual ~Digest() = default;
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    virtual DigestType Type() const = 0;
    // Drops everything fed so far and starts a new digest; false when that failed.
    virtual bool Reset() = 0;
    // Adds `length` bytes at `data` (null allowed only with length 0); false after Finish or
    // a failure.
    virtual bool Update(const unsigned char* data, size_t length) = 0;
    // The digest of everything fed since the last Reset (16, 20, 32, 48 or 64 bytes); empty
    // on failure or when called twice. Further use needs Reset.
    virtual Bytes Finish() = 0;

protected:
    Digest() = default;
};

// The user's certificates, private keys, trust anchors and CRL cache: exactly what the
// certificate layer asks of the platform. Certificates pass as DER bytes; private keys never
// leave the store. Arguments are only read during the call; output parameters are replaced
// and belong to the caller. No method throws; each reports by its status and leaves its
// output parameters empty (or Invalid) on failure. Unless a backend says otherwise, every
// method may be called from any thread, also concurrently on one object.
class KeyStore {
public:
    virtual ~KeyStore() = default;
    KeyStore(const KeyStore&) = delete;
    KeyStore& operator=(const KeyStore&) = delete;

    // Fills `certificates` with the DER bytes of every certificate of `kind`, each once, in
    // the store's own order (the same on every call while the store is unchanged). An
    // unknown kind lists nothing.
    virtual KeyStoreStatus ListCertificates(StoreKind kind,
                                            std::vector<Bytes>& certificates) const = 0;

    // True when the store holds the private key of `certificate` (DER), so that SignDigest and
    // Decrypt can use it.
    virtual bool HasPrivateKey(const Bytes& certificate) const = 0;

    // Where the private key of `certificate` (DER) lives; false when the store holds no
    // private key for it. Never asks for a password.
    virtual bool FindKeyLocation(const Bytes& certificate, KeyLocation& location) const;

    // Signs `digest`, already computed with `type`, with the private key of `certificate`:
    // an RSA PKCS#1 v1.5 signature over the DigestInfo of `type` and `digest`. The digest
    // must have the length of `type`. kStatusItemNotFound without a private key;
    // kStatusUnsupported for a key that is not RSA; kStatusCancelled or kStatusWrongSecret
    // when a locked key was not unlocked (the same for Decrypt and PrepareTlsContext).
    virtual KeyStoreStatus SignDigest(const Bytes& certificate, DigestType type,
                                      const Bytes& digest, Bytes& signature) const = 0;

    // Decrypts `cipher` with the private key of `certificate`. `padding` kPaddingPkcs1
    // removes PKCS#1 v1.5 padding; kPaddingNone returns the raw block (modulus-sized, leading
    // zero bytes kept). Any other padding is kStatusInvalidInput. `plain` stays empty on any
    // failure, including a wrong padding, and whenever the result would reach 8192 bytes.
    virtual KeyStoreStatus Decrypt(const Bytes& certificate, const Bytes& cipher,
                                   unsigned int padding, Bytes& plain) const = 0;

    // Checks an RSA PKCS#1 v1.5 `signature` over `digest` (computed with `type`) with the
    // public key of `certificate`, which need not be in the store. kStatusSuccess when it
    // matches; kStatusSignatureMismatch when it does not; kStatusSignatureInvalid when it
    // cannot be a signature of this key; another code for any other failure.
    virtual KeyStoreStatus VerifyDigest(const Bytes& certificate, DigestType type,
                                        const Bytes& digest, const Bytes& signature) const = 0;

    // A new digest of `type`, ready for data; null when the type is not available. The caller
    // owns it, and it may outlive the store.
    virtual std::unique_ptr<Digest> CreateDigest(DigestType type) const = 0;

    // Evaluates the trust of `certificate` now: a chain to an anchor of Root, with the Other
    // certificates as intermediates and the cached CRLs that are current (no network use; a
    // missing CRL is no failure). Fills `evaluation` with the result kind, the chain and the
    // status codes of each of its certificates (kStatusCertRevoked for a revoked one). A
    // status other than kStatusSuccess means that no evaluation took place (result Invalid).
    virtual KeyStoreStatus EvaluateTrust(const Bytes& certificate,
                                         TrustEvaluation& evaluation) const = 0;

    // Finds a cached CRL of the issuer whose DER-encoded name is `issuerName` with ThisUpdate
    // before and NextUpdate after `time` (UTC, 14 digits YYYYMMDDhhmmss); of several, the
    // newest. kStatusItemNotFound when there is none; kStatusInvalidInput for a name or time
    // that cannot be read.
    virtual KeyStoreStatus FindCachedCrl(const Bytes& issuerName, const std::string& time,
                                         Bytes& crl) const = 0;

    // Keeps the DER CRL `crl` in the cache after checking that it was issued and signed by
    // `signer` (DER certificate): otherwise kStatusCrlNotBySigner and nothing is kept.
    // Later lookups and trust evaluations find it.
    virtual KeyStoreStatus CacheCrl(const Bytes& crl, const Bytes& signer) = 0;

    // Prepares the OpenSSL TLS context `sslContext` (an SSL_CTX*; void* keeps OpenSSL out of
    // this header) of a connection made on the user's behalf: the peer's certificate must
    // chain to an anchor of Root (Other certificates may complete the chain), and, when
    // `clientCertificate` (DER) is not empty, that certificate and its private key become the
    // client identity. The key is handed to the context only, which keeps its own reference;
    // it never leaves the store otherwise. kStatusItemNotFound without the private key. The
    // default refuses (kStatusUnsupported): a backend without TLS support connects nowhere.
    virtual KeyStoreStatus PrepareTlsContext(void* sslContext,
                                             const Bytes& clientCertificate) const;

    // Readable text of a status code of this store, for the log.
    virtual std::string StatusText(KeyStoreStatus status) const = 0;

protected:
    KeyStore() = default;
};

// The user's key store: a FileKeyStore over $QUORVEX_KEYSTORE, else ~/.quorvex/keystore
// ($HOME, or the user database when $HOME is unset), with the user's PKCS#11 tokens and NSS
// databases after the folder. Never null; a store whose folder does not exist is empty. The
// caller owns it.
std::unique_ptr<KeyStore> CreateKeyStore();

}  // namespace Platform
