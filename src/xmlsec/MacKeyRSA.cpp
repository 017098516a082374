/*
 * Implements an RSA key whose public half is a modulus and exponent held as BIGNUMs, taken from a
 * certificate's DER or loaded from base64. Its private half stays with the Crypto::Certificate it
 * was made from. Verification and encryption rebuild an OpenSSL public key from the two numbers on
 * each call and run in OpenSSL. Signing hands a precomputed digest to the certificate's SignHash,
 * and decryption asks a CertificateMac for the result, removing OAEP padding here with OpenSSL
 * when that padding is used. Raised failures go through Fail, and clone copies only the numbers.
 */
#include "xmlsec/MacKeyRSA.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <xercesc/util/XMLString.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/enc/XSECCryptoUtils.hpp>

#include "crypto/Certificate.h"
#include "crypto/HashPlaceholder.h"
#include "crypto/mac/CertificateMac.h"
#include "support/Logger.h"
#include "support/OpenSslHandles.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Signatures longer than this (8192-bit keys) are not decoded.
constexpr size_t kMaxSignatureBytes = 1024;

using OpenSsl::EvpPkeyCtxPtr;
using OpenSsl::EvpPkeyPtr;

// Key material handed back by the key store is wiped once it has been copied out.
class CleansedBytes {
public:
    // Takes the bytes by value and moves them in, so the buffer that gets wiped is the one the
    // caller produced, not a second copy.
    explicit CleansedBytes(Bytes bytes) : bytes_(std::move(bytes)) {}
    ~CleansedBytes() {
        if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
    CleansedBytes(const CleansedBytes&) = delete;
    CleansedBytes& operator=(const CleansedBytes&) = delete;
    const Bytes& get() const { return bytes_; }

private:
    Bytes bytes_;
};

// Clearing the queue first keeps this operation's OpenSSL errors out of later error checks on the
// same thread.
[[noreturn]] void Fail(const char* text) {
    ERR_clear_error();
    throw XSECCryptoException(XSECCryptoException::RSAError, text);
}

// OAEP padding of a block whose RSA operation happens elsewhere (the private one in the key
// store) has only these deprecated entry points in OpenSSL 3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
int AddOaepPadding(unsigned char* to, int tlen, const unsigned char* from, int flen,
                   const unsigned char* label, int labelLen, const EVP_MD* md,
                   const EVP_MD* mgf1md) {
    return RSA_padding_add_PKCS1_OAEP_mgf1(to, tlen, from, flen, label, labelLen, md, mgf1md);
}

// Returns the recovered message length, or -1 when the padding does not check out.
int CheckOaepPadding(unsigned char* to, int tlen, const unsigned char* from, int flen, int num,
                     const unsigned char* label, int labelLen, const EVP_MD* md,
                     const EVP_MD* mgf1md) {
    return RSA_padding_check_PKCS1_OAEP_mgf1(to, tlen, from, flen, num, label, labelLen, md,
                                             mgf1md);
}
#pragma GCC diagnostic pop

// A null pointer and an empty string both count as no URI named, which selects SHA-1 in both
// digest lookups.
bool IsEmpty(const XMLCh* uri) { return uri == nullptr || *uri == 0; }

// The OAEP digest named by a DigestMethod URI; SHA-1 when none is named; null when unknown.
const EVP_MD* OaepDigest(const XMLCh* uri) {
    using xercesc::XMLString;
    if (IsEmpty(uri) || XMLString::equals(uri, DSIGConstants::s_unicodeStrURISHA1))
        return EVP_sha1();
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURISHA224)) return EVP_sha224();
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURISHA256)) return EVP_sha256();
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURISHA384)) return EVP_sha384();
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURISHA512)) return EVP_sha512();
    return nullptr;
}

// The MGF1 digest named by an MGF URI; SHA-1 when none is named; null when unknown.
const EVP_MD* MgfDigest(const XMLCh* uri) {
    using xercesc::XMLString;
    if (IsEmpty(uri) || XMLString::equals(uri, DSIGConstants::s_unicodeStrURIMGF1_SHA1))
        return EVP_sha1();
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURIMGF1_SHA224)) return EVP_sha224();
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURIMGF1_SHA256)) return EVP_sha256();
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURIMGF1_SHA384)) return EVP_sha384();
    if (XMLString::equals(uri, DSIGConstants::s_unicodeStrURIMGF1_SHA512)) return EVP_sha512();
    return nullptr;
}

// SHA-224 and any other unlisted type return false, and signing then raises.
bool ToCertificateHashType(XSECCryptoHash::HashType type, Crypto::Hash::HashType& out) {
    switch (type) {
        case XSECCryptoHash::HASH_SHA1:
            out = Crypto::Hash::SHA1;
            return true;
        case XSECCryptoHash::HASH_MD5:
            out = Crypto::Hash::MD5;
            return true;
        case XSECCryptoHash::HASH_SHA256:
            out = Crypto::Hash::SHA256;
            return true;
        case XSECCryptoHash::HASH_SHA384:
            out = Crypto::Hash::SHA384;
            return true;
        case XSECCryptoHash::HASH_SHA512:
            out = Crypto::Hash::SHA512;
            return true;
        default:
            return false;
    }
}

// Builds a fresh public EVP_PKEY from the two numbers on every call, so a newly loaded modulus or
// exponent takes effect at the next operation. A missing number, or any builder or fromdata
// failure, returns null with the error queue cleared.
EvpPkeyPtr PublicKey(const BIGNUM* modulus, const BIGNUM* exponent) {
    if (!modulus || !exponent) return nullptr;
    OpenSsl::OsslParamBldPtr builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent)) {
        return nullptr;
    }
    OpenSsl::OsslParamPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        ERR_clear_error();
        return nullptr;
    }
    return EvpPkeyPtr(key);
}

// The base64 text without anything outside the alphabet, decoded; false on a decoding error.
bool DecodeBase64(const char* text, unsigned int length, Bytes& out) {
    unsigned int cleanLength = 0;
    std::unique_ptr<char[]> clean(XSECCryptoBase64::cleanBuffer(text, length, cleanLength));
    OpenSsl::EvpEncodeCtxPtr ctx(EVP_ENCODE_CTX_new());
    if (!clean || !ctx || cleanLength > INT_MAX) return false;
    // Upper bound on the decoded size: every 4 characters give at most 3 bytes, plus slack. For
    // example, 344 characters reserve 261 bytes for a 256-byte signature.
    out.assign(cleanLength / 4 * 3 + 3, 0);
    int written = 0;
    int last = 0;
    EVP_DecodeInit(ctx.get());
    if (EVP_DecodeUpdate(ctx.get(), out.data(), &written,
                         reinterpret_cast<const unsigned char*>(clean.get()),
                         static_cast<int>(cleanLength)) < 0 ||
        EVP_DecodeFinal(ctx.get(), out.data() + written, &last) < 0) {
        return false;
    }
    // Cut to what Update and Final actually wrote, so the slack never reaches the signature size
    // checks.
    out.resize(static_cast<size_t>(written) + static_cast<size_t>(last));
    return true;
}

}  // namespace

MacKeyRSA::MacKeyRSA() = default;

MacKeyRSA::MacKeyRSA(Crypto::Certificate* certificate) : certificate_(certificate) {
    Bytes der;
    // Without DER, the key keeps its certificate but has no numbers, so getKeyType reports
    // KEY_NONE.
    if (!certificate_ || !certificate_->OutputDER(der) || der.empty()) return;
    const unsigned char* p = der.data();
    OpenSsl::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // X509_get0_pubkey returns a pointer owned by x509, so it is not freed separately and is used
    // only while x509 lives.
    EVP_PKEY* key = x509 ? X509_get0_pubkey(x509.get()) : nullptr;
    if (!key || !EVP_PKEY_is_a(key, "RSA")) {
        QLOG("MacKeyRSA", "The certificate has no RSA public key");
        ERR_clear_error();
        return;
    }
    BIGNUM* modulus = nullptr;
    BIGNUM* exponent = nullptr;
    // A failed read leaves its pointer null, which PublicKey and getKeyType treat as a missing
    // number.
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &modulus);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &exponent);
    modulus_.reset(modulus);
    exponent_.reset(exponent);
}

MacKeyRSA::~MacKeyRSA() = default;

XSECCryptoKey::KeyType MacKeyRSA::getKeyType() const {
    // With neither number loaded the result is KEY_NONE even when the certificate has a private
    // key. Numbers plus a private key give KEY_RSA_PAIR, and an exponent alone without a private
    // key gives KEY_NONE.
    if (!modulus_ && !exponent_) return KEY_NONE;
    if (certificate_ && certificate_->HasPrivateKey()) return KEY_RSA_PAIR;
    return modulus_ ? KEY_RSA_PUBLIC : KEY_NONE;
}

// Reports the library's OpenSSL provider name, not MacCryptoProvider's.
const XMLCh* MacKeyRSA::getProviderName() const { return DSIGConstants::s_unicodeStrPROVOpenSSL; }

XSECCryptoKey* MacKeyRSA::clone() const {
    // The copy gets only the numbers and no certificate, so it is at most KEY_RSA_PUBLIC, and its
    // sign and decrypt calls raise.
    std::unique_ptr<MacKeyRSA> copy(new MacKeyRSA());
    if (modulus_) copy->modulus_.reset(BN_dup(modulus_.get()));
    if (exponent_) copy->exponent_.reset(BN_dup(exponent_.get()));
    // BN_dup returns null on failure, so a set source number with a null copy means the copy
    // failed. unique_ptr frees the partial clone on the throw.
    if ((modulus_ && !copy->modulus_) || (exponent_ && !copy->exponent_)) {
        throw XSECCryptoException(XSECCryptoException::MemoryError,
                                  "MacKeyRSA::clone - Error copying the key");
    }
    return copy.release();
}

bool MacKeyRSA::verifySHA1PKCS1Base64Signature(const unsigned char* hashBuf, unsigned int hashLen,
                                               const char* base64Signature, unsigned int sigLen,
                                               XSECCryptoHash::HashType type) const {
    EvpPkeyPtr key = PublicKey(modulus_.get(), exponent_.get());
    if (!key) Fail("OpenSSL:RSA - Attempt to validate signature with empty key");

    Bytes signature;
    // A null signature is decoded as empty text rather than dereferenced.
    if (!DecodeBase64(base64Signature ? base64Signature : "", base64Signature ? sigLen : 0,
                      signature)) {
        Fail("OpenSSL:RSA - Error during Base64 Decode");
    }
    if (signature.size() > kMaxSignatureBytes) return false;

    // getLength is the modulus size in bytes, e.g. 256 for a 2048-bit key. verify_recover lowers
    // decryptedLength to the length actually recovered.
    Bytes decrypted(getLength());
    size_t decryptedLength = decrypted.size();
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_verify_recover(ctx.get(), decrypted.data(), &decryptedLength, signature.data(),
                                signature.size()) <= 0) {
        // A signature that does not recover with PKCS#1 padding is reported as false, not raised.
        ERR_clear_error();
        return false;
    }

    int prefixLength = 0;
    const unsigned char* prefix = getRSASigOID(type, prefixLength);
    if (!prefix || prefixLength <= 0) {
        Fail("OpenSSL:RSA::verify() - Unsupported HASH algorithm for RSA");
    }
    const size_t prefixSize = static_cast<size_t>(prefixLength);
    // The recovered block must be exactly prefix plus digest, e.g. prefixSize + 32 for SHA-256,
    // and the prefix's last byte must equal hashLen. Both parts are then compared byte by byte. A
    // null hashBuf gives false.
    return hashBuf != nullptr && decryptedLength == prefixSize + hashLen &&
           prefix[prefixSize - 1] == hashLen &&
           std::memcmp(decrypted.data(), prefix, prefixSize) == 0 &&
           std::memcmp(decrypted.data() + prefixSize, hashBuf, hashLen) == 0;
}

unsigned int MacKeyRSA::signSHA1PKCS1Base64Signature(unsigned char* hashBuf, unsigned int hashLen,
                                                     char* base64SignatureBuf,
                                                     unsigned int base64SignatureBufLen,
                                                     XSECCryptoHash::HashType type) const {
    if (!certificate_ || !certificate_->HasPrivateKey()) {
        Fail("Mac OS X:RSA - Attempt to sign data with empty key");
    }
    Crypto::Hash::HashType hashType;
    if (!ToCertificateHashType(type, hashType)) Fail("Mac OS X:RSA::sign() - unknown hash type");

    // The digest is already computed, so it is wrapped in a placeholder for the certificate to
    // sign as it is. A null hashBuf becomes an empty digest.
    Crypto::HashPlaceholder digest(hashType, hashBuf ? Bytes(hashBuf, hashBuf + hashLen) : Bytes());
    const Bytes signature = certificate_->SignHash(&digest);
    if (signature.empty()) {
        QLOG("signSHA1PKCS1Base64Signature", "The key store made no signature");
        Fail("Mac OS X:RSA::sign() - Error encrypting hash");
    }

    // OpenSSL's filter writes lines of 64 characters, each ending in a line feed.
    OpenSsl::BioChainPtr chain(BIO_new(BIO_f_base64()));
    // Until BIO_push links it into the chain, the memory BIO is freed by hand on failure.
    BIO* memory = BIO_new(BIO_s_mem());
    if (!chain || !memory) {
        BIO_free(memory);
        Fail("Mac OS X:RSA - Error base64 encoding signature");
    }
    // An empty memory BIO then reads as end of data (0) instead of asking for a retry.
    BIO_set_mem_eof_return(memory, 0);
    BIO_push(chain.get(), memory);
    // BIO_flush makes the base64 filter write its last partial group and line feed.
    if (BIO_write(chain.get(), signature.data(), static_cast<int>(signature.size())) <= 0 ||
        BIO_flush(chain.get()) != 1) {
        Fail("Mac OS X:RSA - Error base64 encoding signature");
    }
    // A signature cut to the buffer would be written into the document as if it were whole.
    const size_t pending = BIO_ctrl_pending(memory);
    // Example: a 256-byte signature is 344 base64 characters in five lines of 64 and one of 24,
    // plus six line feeds, so 350 bytes must fit. No terminating zero is added.
    if (pending == 0 || pending > base64SignatureBufLen || base64SignatureBuf == nullptr) {
        Fail("Mac OS X:RSA - Error base64 encoding signature");
    }
    const int read = BIO_read(memory, base64SignatureBuf, static_cast<int>(pending));
    if (read <= 0) Fail("Mac OS X:RSA - Error base64 encoding signature");
    return static_cast<unsigned int>(read);
}

unsigned int MacKeyRSA::privateDecrypt(const unsigned char* inBuf, unsigned char* plainBuf,
                                       unsigned int inLength, unsigned int maxOutLength,
                                       PaddingType padding, const XMLCh* hashURI,
                                       const XMLCh* mgfURI, unsigned char* params,
                                       unsigned int paramsLen) const {
    if (!certificate_ || !certificate_->HasPrivateKey()) {
        Fail("Mac OS X SSL :RSA - Attempt to decrypt data with empty key");
    }
    // Decrypt belongs to the key store certificate only.
    auto* certificate = dynamic_cast<Crypto::CertificateMac*>(certificate_);
    const Bytes cipher = inBuf ? Bytes(inBuf, inBuf + inLength) : Bytes();

    switch (padding) {
        case PAD_OAEP: {
            // Digest and MGF URIs are resolved before the key store is asked, so an unknown URI
            // raises without decrypting anything.
            const EVP_MD* md = OaepDigest(hashURI);
            if (!md) Fail("Mac OS X SSL:RSA - OAEP digest algorithm not supported");
            const EVP_MD* mgf1md = MgfDigest(mgfURI);
            if (!mgf1md) Fail("Mac OS X SSL:RSA - OAEP MGF algorithm not supported");

            // A certificate of another type gives a null cast and an empty result, which raises.
            // The result is treated as the OAEP-padded block to unpad below, and CleansedBytes
            // wipes it when the scope ends.
            const CleansedBytes block(certificate ? certificate->Decrypt(cipher, 0) : Bytes());
            if (block.get().empty()) {
                QLOG("privateDecrypt", "The key store decrypted nothing");
                Fail(
                    "Mac OS X SSL:RSA privateKeyDecrypt - Error Decrypting PKCS1_5 padded RSA "
                    "encrypt");
            }
            // Without a loaded modulus, the block's own length stands in as the modulus size.
            const size_t modulusSize = getLength() ? getLength() : block.get().size();
            size_t skip = 0;
            // Leading zero bytes are dropped while num stays the full modulus size. For example, a
            // 256-byte block starting with one zero is passed as 255 bytes with num 256.
            while (skip < block.get().size() && skip < modulusSize && block.get()[skip] == 0) {
                ++skip;
            }
            // maxOutLength is clamped to INT_MAX because the OpenSSL call takes an int, and a null
            // plainBuf becomes -1 so that it raises below.
            const int result =
                plainBuf == nullptr
                    ? -1
                    : CheckOaepPadding(
                          plainBuf, static_cast<int>(std::min<unsigned int>(maxOutLength, INT_MAX)),
                          block.get().data() + skip, static_cast<int>(block.get().size() - skip),
                          static_cast<int>(modulusSize), params,
                          static_cast<int>(params ? paramsLen : 0), md, mgf1md);
            // -1 as an unsigned length would send the caller reading far past the buffer.
            if (result < 0) {
                Fail("Mac OS X SSL:RSA privateKeyDecrypt - Error removing OAEPadding");
            }
            return static_cast<unsigned int>(result);
        }
        case PAD_PKCS_1_5: {
            // Here the key store's result is taken as the plaintext itself and copied out whole. A
            // result larger than maxOutLength raises instead of being cut.
            const CleansedBytes plain(certificate ? certificate->Decrypt(cipher, 10) : Bytes());
            if (plain.get().empty() || plain.get().size() > maxOutLength || plainBuf == nullptr) {
                QLOG("privateDecrypt", "The key store decrypted nothing that fits");
                Fail(
                    "Mac OS X SSL:RSA privateKeyDecrypt - Error Decrypting PKCS1_5 padded RSA "
                    "encrypt");
            }
            std::memcpy(plainBuf, plain.get().data(), plain.get().size());
            return static_cast<unsigned int>(plain.get().size());
        }
        default:
            Fail("Mac OS X SSL:RSA - Unknown padding method");
    }
}

unsigned int MacKeyRSA::publicEncrypt(const unsigned char* inBuf, unsigned char* cipherBuf,
                                      unsigned int inLength, unsigned int maxOutLength,
                                      PaddingType padding, const XMLCh* hashURI,
                                      const XMLCh* mgfURI, unsigned char* params,
                                      unsigned int paramsLen) const {
    EvpPkeyPtr key = PublicKey(modulus_.get(), exponent_.get());
    if (!key) Fail("OpenSSL:RSA - Attempt to encrypt data with empty key");
    // The modulus size in bytes is both the OAEP block length and the smallest output buffer
    // accepted for OAEP.
    const unsigned int modulusSize = getLength();
    // An inLength above INT_MAX cannot go to the int-taking padding call, and a null input with a
    // non-zero length has nothing to read.
    if (inLength > INT_MAX || (inBuf == nullptr && inLength != 0)) {
        Fail(padding == PAD_OAEP
                 ? "OpenSSL:RSA publicKeyEncrypt - Error adding OAEPadding"
                 : "OpenSSL:RSA publicKeyEncrypt - Error performing PKCS1_5 padded RSA encrypt");
    }

    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    // EVP_PKEY_encrypt reads written as the output buffer's size and sets it to the bytes
    // produced, which is the value returned.
    size_t written = maxOutLength;
    switch (padding) {
        case PAD_OAEP: {
            if (maxOutLength < modulusSize || cipherBuf == nullptr) {
                Fail("OpenSSL:RSA publicKeyEncrypt - Not enough space in cipherBuf");
            }
            const EVP_MD* md = OaepDigest(hashURI);
            if (!md) Fail("OpenSSL:RSA - OAEP digest algorithm not supported");
            const EVP_MD* mgf1md = MgfDigest(mgfURI);
            if (!mgf1md) Fail("OpenSSL:RSA - OAEP MGF algorithm not supported");

            Bytes block(modulusSize);
            // OAEP padding is applied here with the chosen digests and label, and the block is
            // then encrypted without further padding. The label is empty when params is null.
            if (AddOaepPadding(block.data(), static_cast<int>(block.size()), inBuf,
                               static_cast<int>(inLength), params,
                               static_cast<int>(params ? paramsLen : 0), md, mgf1md) <= 0) {
                Fail("OpenSSL:RSA publicKeyEncrypt - Error adding OAEPadding");
            }
            const int encrypted =
                ctx && EVP_PKEY_encrypt_init(ctx.get()) > 0 &&
                        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) > 0 &&
                        EVP_PKEY_encrypt(ctx.get(), cipherBuf, &written, block.data(),
                                         block.size()) > 0
                    ? 1
                    : -1;
            // The padded block holds the plaintext, so it is wiped whether or not encryption
            // succeeded, before any raise.
            OPENSSL_cleanse(block.data(), block.size());
            if (encrypted < 0) {
                Fail("OpenSSL:RSA publicKeyEncrypt - Error encrypting padded data");
            }
            break;
        }
        case PAD_PKCS_1_5:
            // EVP refuses an output buffer smaller than the modulus instead of overrunning it.
            // A null buffer would make EVP report the size only, as if it had encrypted.
            if (!ctx || cipherBuf == nullptr || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
                EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
                EVP_PKEY_encrypt(ctx.get(), cipherBuf, &written, inBuf, inLength) <= 0) {
                Fail(
                    "OpenSSL:RSA publicKeyEncrypt - Error performing PKCS1_5 padded RSA "
                    "encrypt");
            }
            break;
        default:
            Fail("OpenSSL:RSA - Unknown padding method");
    }
    return static_cast<unsigned int>(written);
}

unsigned int MacKeyRSA::getLength() const {
    // BN_num_bytes rounds up: a 2048-bit and a 2047-bit modulus both give 256, and no modulus
    // gives 0.
    return modulus_ ? static_cast<unsigned int>(BN_num_bytes(modulus_.get())) : 0;
}

// A null text is read as empty, and the decoded result, null included, replaces any earlier
// modulus.
void MacKeyRSA::loadPublicModulusBase64BigNums(const char* b64, unsigned int len) {
    // b642BN only reads its text despite the non-const parameter.
    modulus_.reset(OpenSSLCryptoBase64::b642BN(const_cast<char*>(b64 ? b64 : ""), b64 ? len : 0));
}

// Same rules as the modulus loader, applied to the exponent.
void MacKeyRSA::loadPublicExponentBase64BigNums(const char* b64, unsigned int len) {
    exponent_.reset(OpenSSLCryptoBase64::b642BN(const_cast<char*>(b64 ? b64 : ""), b64 ? len : 0));
}
