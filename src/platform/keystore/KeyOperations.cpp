/*
 * Performs the store's private-key operations through OpenSSL's EVP interfaces: RSA PKCS#1 v1.5
 * signing, RSA decryption with PKCS#1 or no padding, verification with a DER certificate's public
 * key, and incremental digests. SignDigest and Decrypt first run CheckDigest or
 * CheckDecryptRequest, so a malformed request is refused before the key type is looked at. Keys
 * are borrowed from the caller for one call and never kept. The only state is inside each
 * OpenSslDigest object.
 */
#include "platform/keystore/KeyOperations.h"

#include <openssl/rsa.h>

#include "platform/keystore/OpenSslSupport.h"
#include "support/Logger.h"

namespace Platform {
namespace KeyOperations {

using namespace KeyStoreOpenSsl;

namespace {

// Longest plaintext Decrypt hands out.
constexpr size_t kMaxPlaintext = 8192;

// Wraps one EVP_MD_CTX that the first Reset creates and later Resets reuse. ready_ is true only
// between a successful Reset and either Finish or a failed Update, so every Update and Finish
// outside that window fails until Reset.
class OpenSslDigest : public Digest {
public:
    OpenSslDigest(DigestType type, const EVP_MD* md) : type_(type), md_(md) {}

    DigestType Type() const override { return type_; }

    bool Reset() override {
        OpenSsl::ErrorScope errors;
        ready_ = false;
        // If the allocation fails, context_ stays null and ready_ stays false, so Update and
        // Finish refuse.
        if (!context_) context_.reset(EVP_MD_CTX_new());
        ready_ = context_ && EVP_DigestInit_ex(context_.get(), md_, nullptr) == 1;
        return ready_;
    }

    bool Update(const unsigned char* data, size_t length) override {
        if (!ready_ || (!data && length != 0)) return false;
        OpenSsl::ErrorScope errors;
        // A zero-length update skips OpenSSL, so a null pointer with length 0 succeeds. A failed
        // update leaves the digest unusable until Reset.
        if (length != 0 && EVP_DigestUpdate(context_.get(), data, length) != 1) ready_ = false;
        return ready_;
    }

    Bytes Finish() override {
        if (!ready_) return {};
        OpenSsl::ErrorScope errors;
        // Cleared before the final call, so a second Finish returns empty even when this one
        // fails.
        ready_ = false;
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), value, &length) != 1) return {};
        return Bytes(value, value + length);
    }

private:
    DigestType type_;
    const EVP_MD* md_;
    EvpMdCtxPtr context_;
    bool ready_ = false;
};

}  // namespace

KeyStoreStatus CheckDigest(DigestType type, const Bytes& digest) {
    const EVP_MD* md = DigestFor(type);
    if (!md) return kStatusUnsupported;
    // The length must match exactly: SHA256 gives 32 bytes, so a 20-byte digest with SHA256 is
    // refused.
    if (digest.size() != static_cast<size_t>(EVP_MD_get_size(md))) {
        QLOG("SignDigest", "Refused: a digest of %zu bytes for a %d-byte algorithm", digest.size(),
             EVP_MD_get_size(md));
        return kStatusInvalidInput;
    }
    return kStatusSuccess;
}

KeyStoreStatus CheckDecryptRequest(const Bytes& cipher, unsigned int padding) {
    if (padding != kPaddingPkcs1 && padding != kPaddingNone) {
        QLOG("Decrypt", "Refused: unknown padding %u", padding);
        return kStatusInvalidInput;
    }
    return cipher.empty() ? kStatusInvalidInput : kStatusSuccess;
}

KeyStoreStatus SignDigest(EVP_PKEY* key, DigestType type, const Bytes& digest, Bytes& signature) {
    OpenSsl::ErrorScope errors;
    signature.clear();
    const KeyStoreStatus checked = CheckDigest(type, digest);
    if (checked != kStatusSuccess) return checked;
    const EVP_MD* md = DigestFor(type);
    if (!IsRsa(key)) {
        QLOG("SignDigest", "Refused: the private key is not an RSA key");
        return kStatusUnsupported;
    }
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
    size_t length = 0;
    // This EVP_PKEY_sign call passes no buffer and only learns the largest signature size, for
    // example 256 bytes for a 2048-bit key. Setting the signature md with PKCS#1 padding makes
    // OpenSSL wrap the digest in its DigestInfo.
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), md) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &length, digest.data(), digest.size()) != 1) {
        QLOG("SignDigest", "Signing could not start");
        return kStatusCryptoFailure;
    }
    signature.resize(length);
    if (EVP_PKEY_sign(context.get(), signature.data(), &length, digest.data(), digest.size()) !=
        1) {
        QLOG("SignDigest", "Signing failed");
        signature.clear();
        return kStatusCryptoFailure;
    }
    // The second call may report fewer bytes than the first, so the buffer is trimmed to the real
    // length.
    signature.resize(length);
    return kStatusSuccess;
}

KeyStoreStatus Decrypt(EVP_PKEY* key, const Bytes& cipher, unsigned int padding, Bytes& plain) {
    OpenSsl::ErrorScope errors;
    plain.clear();
    const KeyStoreStatus checked = CheckDecryptRequest(cipher, padding);
    if (checked != kStatusSuccess) return checked;
    if (!IsRsa(key)) {
        QLOG("Decrypt", "Refused: the private key is not an RSA key");
        return kStatusUnsupported;
    }
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
    size_t length = 0;
    // kPaddingNone maps to RSA_NO_PADDING, whose output is the whole modulus-sized block. The
    // null-buffer call again only sizes the result.
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(
            context.get(), padding == kPaddingPkcs1 ? RSA_PKCS1_PADDING : RSA_NO_PADDING) != 1 ||
        EVP_PKEY_decrypt(context.get(), nullptr, &length, cipher.data(), cipher.size()) != 1) {
        QLOG("Decrypt", "Decryption could not start");
        return kStatusCryptoFailure;
    }
    Bytes result(length);
    if (EVP_PKEY_decrypt(context.get(), result.data(), &length, cipher.data(), cipher.size()) !=
        1) {
        // No detail: how a padding check failed is what an attacker would like to learn.
        QLOG("Decrypt", "Decryption failed");
        OPENSSL_cleanse(result.data(), result.size());
        return kStatusCryptoFailure;
    }
    // Anything of 8192 bytes or more is refused after wiping. With no padding, a 65536-bit key
    // would yield exactly 8192 bytes and is refused.
    if (length >= kMaxPlaintext) {
        OPENSSL_cleanse(result.data(), result.size());
        return kStatusCryptoFailure;
    }
    result.resize(length);
    plain = std::move(result);
    return kStatusSuccess;
}

KeyStoreStatus VerifyDigest(const Bytes& certificate, DigestType type, const Bytes& digest,
                            const Bytes& signature) {
    OpenSsl::ErrorScope errors;
    const EVP_MD* md = DigestFor(type);
    if (!md) return kStatusUnsupported;
    X509Ptr parsed = ParseCertificate(certificate);
    EVP_PKEY* key = parsed ? X509_get0_pubkey(parsed.get()) : nullptr;
    // A certificate that does not parse or has no public key, or a digest of the wrong length,
    // counts as invalid input here, without the log line CheckDigest would write.
    if (!key || digest.size() != static_cast<size_t>(EVP_MD_get_size(md))) {
        return kStatusInvalidInput;
    }
    if (!IsRsa(key)) return kStatusUnsupported;
    // An RSA signature is exactly the modulus size, 256 bytes for a 2048-bit key, so any other
    // length cannot be this key's and is reported without calling OpenSSL.
    if (signature.size() != static_cast<size_t>(EVP_PKEY_get_size(key))) {
        return kStatusSignatureInvalid;
    }
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
    if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), md) != 1) {
        return kStatusCryptoFailure;
    }
    const int verified = EVP_PKEY_verify(context.get(), signature.data(), signature.size(),
                                         digest.data(), digest.size());
    if (verified == 1) return kStatusSuccess;
    // EVP_PKEY_verify gives 1 for a match, 0 for a mismatch and a negative value for an error.
    return verified == 0 ? kStatusSignatureMismatch : kStatusCryptoFailure;
}

std::unique_ptr<Digest> CreateDigest(DigestType type) {
    const EVP_MD* md = DigestFor(type);
    if (!md) return nullptr;
    auto digest = std::make_unique<OpenSslDigest>(type, md);
    // The digest handed out is already reset, so the caller can Update at once; null when the
    // context cannot be set up.
    if (!digest->Reset()) return nullptr;
    return digest;
}

}  // namespace KeyOperations
}  // namespace Platform
