/*
 * Tests an RSA key class, MacKeyRSA, that signs and decrypts with private keys reached through
 * certificates in a key store, checking it against OpenSSL and against the library's own RSA keys.
 * The MacKeyTest fixture keeps every certificate it hands out in a vector, so keys built on those
 * certificates stay valid until the test ends. Four table-driven suites follow: misuse cases, each
 * expecting an RSA exception with exact text; the key type and length reported for each way of
 * making a key; signatures that must pass between the key store, OpenSSL and keys built from
 * modulus and exponent numbers; and content-key wrapping with PKCS#1 v1.5 and OAEP variants in
 * both directions. The small helpers turn the library's raw-buffer calls into Bytes and strings.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <vector>
#include <xercesc/util/XMLString.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyRSA.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "support/OpenSslHandles.h"
#include "xmlsec/MacKeyRSA.h"
#include "xmlsec/XmlSecFixture.h"

namespace {

using xtest::Base64;
using xtest::Bytes;
using xtest::Digest;
using xtest::KeyNumber;

// Every signature test signs a digest of this text, so only its bytes matter, not its meaning.
const std::string kData = "Quorvex signs the digest of this text";
// A Triple-DES content key, as the encryption engine wraps it.
const Bytes kContentKey = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xa9, 0xba, 0xcb,
                           0xdc, 0xed, 0xfe, 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87};

// Every misuse case expects this one exception type and differs only in its message text.
constexpr XSECCryptoException::XSECCryptoExceptionType kRsaError = XSECCryptoException::RSAError;

// Reads a library URI constant when the test runs (they exist once the library started).
const XMLCh* Uri(const XMLCh* const* uri) { return uri ? *uri : nullptr; }

// Returns the base64 text the key wrote into an outLength-byte buffer, cut to the length it
// reports. The default of 1024 leaves room for the 350 characters a 256-byte signature takes. The
// hash type is passed through unchanged, so the same call serves every digest despite the method's
// name.
std::string Sign(const XSECCryptoKeyRSA& key, XSECCryptoHash::HashType type, Bytes digest,
                 unsigned int outLength = 1024) {
    std::vector<char> out(outLength);
    const unsigned int length = key.signSHA1PKCS1Base64Signature(
        digest.data(), static_cast<unsigned int>(digest.size()), out.data(), outLength, type);
    return std::string(out.data(), length);
}

// Passes the base64 text and its length as they are, so both wrapped and unwrapped text reach the
// key unchanged.
bool Verify(const XSECCryptoKeyRSA& key, XSECCryptoHash::HashType type, const Bytes& digest,
            const std::string& signature) {
    return key.verifySHA1PKCS1Base64Signature(
        digest.data(), static_cast<unsigned int>(digest.size()), signature.data(),
        static_cast<unsigned int>(signature.size()), type);
}

// An empty label is passed as a null pointer with length 0, so "no label" and a real label stay
// distinct. The label is taken by value because the interface wants a writable unsigned char
// pointer.
Bytes Decrypt(const XSECCryptoKeyRSA& key, const Bytes& cipher,
              XSECCryptoKeyRSA::PaddingType padding, unsigned int maxOut = 256,
              const XMLCh* hashURI = nullptr, const XMLCh* mgfURI = nullptr,
              std::string label = "") {
    Bytes out(maxOut);
    const unsigned int length = key.privateDecrypt(
        cipher.data(), out.data(), static_cast<unsigned int>(cipher.size()), maxOut, padding,
        hashURI, mgfURI, label.empty() ? nullptr : reinterpret_cast<unsigned char*>(&label[0]),
        static_cast<unsigned int>(label.size()));
    // The buffer is maxOut bytes, but only the reported length is kept: 24 bytes for kContentKey
    // out of a 256-byte buffer.
    out.resize(length);
    return out;
}

// Mirrors Decrypt on the public side: the same defaults and the same rule that an empty label
// becomes a null pointer.
Bytes Encrypt(const XSECCryptoKeyRSA& key, const Bytes& plain,
              XSECCryptoKeyRSA::PaddingType padding, unsigned int maxOut = 256,
              const XMLCh* hashURI = nullptr, const XMLCh* mgfURI = nullptr,
              std::string label = "") {
    Bytes out(maxOut);
    const unsigned int length = key.publicEncrypt(
        plain.data(), out.data(), static_cast<unsigned int>(plain.size()), maxOut, padding, hashURI,
        mgfURI, label.empty() ? nullptr : reinterpret_cast<unsigned char*>(&label[0]),
        static_cast<unsigned int>(label.size()));
    // With the 2048-bit test keys the reported length is 256, the modulus size.
    out.resize(length);
    return out;
}

// Base64 in lines of 64 characters, as documents carry a SignatureValue.
std::string Wrapped(const std::string& base64) {
    // Example: the 344 base64 characters of a 256-byte signature become five 64-character lines
    // and one 24-character line, each ending in a line feed, 350 characters in all.
    std::string out;
    for (size_t i = 0; i < base64.size(); i += 64) out += base64.substr(i, 64) + "\n";
    return out;
}

// A PKCS#1 v1.5 signature made by OpenSSL alone over a precomputed digest.
Bytes OpenSslSign(EVP_PKEY* key, const EVP_MD* md, const Bytes& digest) {
    // OpenSSL signs in two passes: a first sign call with no output buffer only sets length, then
    // the real call fills a buffer of that size. Setting the signature digest makes OpenSSL wrap
    // the given digest in that digest's DigestInfo. Any failing step returns empty Bytes, which
    // the callers' 256-byte size assertions then catch.
    OpenSsl::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    size_t length = 0;
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), md) <= 0 ||
        EVP_PKEY_sign(ctx.get(), nullptr, &length, digest.data(), digest.size()) <= 0) {
        return Bytes();
    }
    Bytes signature(length);
    if (EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest.data(), digest.size()) <= 0)
        return Bytes();
    // The second call may report fewer bytes than the first pass allowed.
    signature.resize(length);
    return signature;
}

// Counts as verified only when every setup step succeeds and verify returns exactly 1; OpenSSL's
// negative error results therefore read as false, not true.
bool OpenSslVerify(EVP_PKEY* key, const EVP_MD* md, const Bytes& digest, const Bytes& signature) {
    OpenSsl::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    return ctx && EVP_PKEY_verify_init(ctx.get()) > 0 &&
           EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) > 0 &&
           EVP_PKEY_CTX_set_signature_md(ctx.get(), md) > 0 &&
           EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(),
                           digest.size()) == 1;
}

// The keys a test works with, all over the signer of the test authority. Certificates outlive
// the keys made from them.
class MacKeyTest : public xtest::KeyStoreKeysTest {
public:
    // Takes ownership and returns a raw pointer that stays valid until the fixture is destroyed;
    // MacKeyRSA objects are handed these raw pointers.
    Crypto::Certificate* Keep(std::unique_ptr<Crypto::CertificateMac> certificate) {
        certificates_.push_back(std::move(certificate));
        return certificates_.back().get();
    }
    Crypto::Certificate* IdentityCert(const std::string& name) { return Keep(Identity(name)); }
    Crypto::Certificate* PublicCert(const std::string& name) { return Keep(PublicOnly(name)); }

    // An empty key from the installed provider, as the library makes one for an RSAKeyValue.
    static std::unique_ptr<XSECCryptoKeyRSA> ProviderKey() {
        // The provider hands back a new key with nothing loaded, and the unique_ptr takes
        // ownership of it.
        return std::unique_ptr<XSECCryptoKeyRSA>(XSECPlatformUtils::g_cryptoProvider->keyRSA());
    }

    // A provider key with the numbers of the authority's certificate `name`.
    static std::unique_ptr<XSECCryptoKeyRSA> KeyValue(const std::string& name) {
        // Copies only the public numbers out of the certificate's key, so the result can verify
        // and encrypt but holds no private half.
        OpenSsl::EvpPkeyPtr key = PublicKey(name);
        const std::string modulus = KeyNumber(key.get(), OSSL_PKEY_PARAM_RSA_N);
        const std::string exponent = KeyNumber(key.get(), OSSL_PKEY_PARAM_RSA_E);
        std::unique_ptr<XSECCryptoKeyRSA> rsa = ProviderKey();
        // The numbers are loaded as base64 text, the way an RSAKeyValue carries them; order is
        // modulus, then exponent.
        rsa->loadPublicModulusBase64BigNums(modulus.data(),
                                            static_cast<unsigned int>(modulus.size()));
        rsa->loadPublicExponentBase64BigNums(exponent.data(),
                                             static_cast<unsigned int>(exponent.size()));
        return rsa;
    }

private:
    // Owns every certificate handed out in this test, so keys made from them outlive neither the
    // vector nor the fixture.
    std::vector<std::unique_ptr<Crypto::CertificateMac>> certificates_;
};

// ---------------------------------------------------------------------------------------
// Misuse and failures: each raises the library's RSA error with a fixed text.

struct Keys {
    std::unique_ptr<XSECCryptoKeyRSA> empty;  // from the provider, nothing loaded
    std::unique_ptr<MacKeyRSA> pair;          // signer, private key in the store
    std::unique_ptr<MacKeyRSA> publicOnly;    // signer's certificate without its key
    std::unique_ptr<XSECCryptoKeyRSA> clone;  // of pair
    OpenSsl::EvpPkeyPtr publicKey;            // signer's, for ciphertexts made by OpenSSL
    Bytes sha1;                               // SHA-1 digest of kData
    std::string signature;                    // by pair over sha1
};

// One misuse case: a readable name, a call that must throw, and the exact message it must carry.
struct MisuseCase {
    const char* name;
    // Plain function pointer; the captureless lambdas in the table convert to it.
    void (*call)(const Keys&);
    const char* text;
};

// gtest prints a parameter with this overload, so failures show the case name instead of raw
// bytes.
void PrintTo(const MisuseCase& c, std::ostream* out) { *out << c.name; }

// OpenSSL-side settings: padding, OAEP digest, MGF1 digest and label, in that order, as the
// OaepSha256Mgf1Sha1 row below shows. Both use SHA-1 with no label.
const xtest::Wrapping kPkcs1 = {RSA_PKCS1_PADDING, EVP_sha1, EVP_sha1, ""};
const xtest::Wrapping kOaep = {RSA_PKCS1_OAEP_PADDING, EVP_sha1, EVP_sha1, ""};

const MisuseCase kMisuse[] = {
    {"SignWithEmptyKey", [](const Keys& k) { Sign(*k.empty, XSECCryptoHash::HASH_SHA1, k.sha1); },
     "Mac OS X:RSA - Attempt to sign data with empty key"},
    {"SignWithoutPrivateKey",
     [](const Keys& k) { Sign(*k.publicOnly, XSECCryptoHash::HASH_SHA1, k.sha1); },
     "Mac OS X:RSA - Attempt to sign data with empty key"},
    {"SignWithClone", [](const Keys& k) { Sign(*k.clone, XSECCryptoHash::HASH_SHA1, k.sha1); },
     "Mac OS X:RSA - Attempt to sign data with empty key"},
    {"SignSha224",
     [](const Keys& k) { Sign(*k.pair, XSECCryptoHash::HASH_SHA224, Digest(EVP_sha224(), kData)); },
     "Mac OS X:RSA::sign() - unknown hash type"},
    {"SignWithoutHashType", [](const Keys& k) { Sign(*k.pair, XSECCryptoHash::HASH_NONE, k.sha1); },
     "Mac OS X:RSA::sign() - unknown hash type"},
    // The key store signs digests of the type's length only.
    {"SignDigestOfWrongLength",
     [](const Keys& k) { Sign(*k.pair, XSECCryptoHash::HASH_SHA256, k.sha1); },
     "Mac OS X:RSA::sign() - Error encrypting hash"},
    // 256 signature bytes need 350 characters: none are written rather than a cut signature.
    {"SignIntoTooSmallBuffer",
     [](const Keys& k) { Sign(*k.pair, XSECCryptoHash::HASH_SHA1, k.sha1, 349); },
     "Mac OS X:RSA - Error base64 encoding signature"},
    {"VerifyWithEmptyKey",
     [](const Keys& k) { Verify(*k.empty, XSECCryptoHash::HASH_SHA1, k.sha1, k.signature); },
     "OpenSSL:RSA - Attempt to validate signature with empty key"},
    {"VerifyBrokenBase64",
     [](const Keys& k) { Verify(*k.publicOnly, XSECCryptoHash::HASH_SHA1, k.sha1, "QQ==QUJD"); },
     "OpenSSL:RSA - Error during Base64 Decode"},
    {"VerifyWithoutHashType",
     [](const Keys& k) { Verify(*k.publicOnly, XSECCryptoHash::HASH_NONE, k.sha1, k.signature); },
     "OpenSSL:RSA::verify() - Unsupported HASH algorithm for RSA"},
    {"DecryptWithEmptyKey",
     [](const Keys& k) { Decrypt(*k.empty, Bytes(256, 1), XSECCryptoKeyRSA::PAD_PKCS_1_5); },
     "Mac OS X SSL :RSA - Attempt to decrypt data with empty key"},
    {"DecryptWithoutPrivateKey",
     [](const Keys& k) { Decrypt(*k.publicOnly, Bytes(256, 1), XSECCryptoKeyRSA::PAD_OAEP); },
     "Mac OS X SSL :RSA - Attempt to decrypt data with empty key"},
    {"DecryptWithClone",
     [](const Keys& k) { Decrypt(*k.clone, Bytes(256, 1), XSECCryptoKeyRSA::PAD_PKCS_1_5); },
     "Mac OS X SSL :RSA - Attempt to decrypt data with empty key"},
    {"DecryptUnknownPadding",
     [](const Keys& k) { Decrypt(*k.pair, Bytes(256, 1), XSECCryptoKeyRSA::PAD_NONE); },
     "Mac OS X SSL:RSA - Unknown padding method"},
    {"DecryptPkcs1Garbage",
     [](const Keys& k) { Decrypt(*k.pair, Bytes(256, 1), XSECCryptoKeyRSA::PAD_PKCS_1_5); },
     "Mac OS X SSL:RSA privateKeyDecrypt - Error Decrypting PKCS1_5 padded RSA encrypt"},
    {"DecryptPkcs1IntoTooSmallBuffer",
     [](const Keys& k) {
         // OpenSSL wraps the 24-byte content key correctly, so only the 23-byte output buffer, one
         // byte short, can fail.
         const Bytes cipher = xtest::OpenSslCipher(k.publicKey.get(), true, kPkcs1, kContentKey);
         Decrypt(*k.pair, cipher, XSECCryptoKeyRSA::PAD_PKCS_1_5, 23);
     },
     "Mac OS X SSL:RSA privateKeyDecrypt - Error Decrypting PKCS1_5 padded RSA encrypt"},
    {"DecryptEmptyCipher",
     [](const Keys& k) { Decrypt(*k.pair, Bytes(), XSECCryptoKeyRSA::PAD_OAEP); },
     "Mac OS X SSL:RSA privateKeyDecrypt - Error Decrypting PKCS1_5 padded RSA encrypt"},
    // A wrong OAEP block is an error, not a length of -1 read as four billion bytes.
    {"DecryptOaepWithWrongLabel",
     [](const Keys& k) {
         // The block is built with no label and then opened with "label", so the label check in
         // the OAEP decoding fails.
         const Bytes cipher = xtest::OpenSslCipher(k.publicKey.get(), true, kOaep, kContentKey);
         Decrypt(*k.pair, cipher, XSECCryptoKeyRSA::PAD_OAEP, 256, nullptr, nullptr, "label");
     },
     "Mac OS X SSL:RSA privateKeyDecrypt - Error removing OAEPadding"},
    {"DecryptOaepWithWrongDigest",
     [](const Keys& k) {
         // The block is built with SHA-1 as OAEP digest; naming SHA-256 on decryption makes it
         // undecodable.
         const Bytes cipher = xtest::OpenSslCipher(k.publicKey.get(), true, kOaep, kContentKey);
         Decrypt(*k.pair, cipher, XSECCryptoKeyRSA::PAD_OAEP, 256,
                 DSIGConstants::s_unicodeStrURISHA256);
     },
     "Mac OS X SSL:RSA privateKeyDecrypt - Error removing OAEPadding"},
    {"DecryptOaepIntoTooSmallBuffer",
     [](const Keys& k) {
         // A correct OAEP block, opened into 23 bytes for a 24-byte key.
         const Bytes cipher = xtest::OpenSslCipher(k.publicKey.get(), true, kOaep, kContentKey);
         Decrypt(*k.pair, cipher, XSECCryptoKeyRSA::PAD_OAEP, 23);
     },
     "Mac OS X SSL:RSA privateKeyDecrypt - Error removing OAEPadding"},
    {"DecryptOaepIntoNoBuffer",
     [](const Keys& k) {
         // Called directly so the output pointer can be null while the input and maximum lengths
         // both say 256.
         const Bytes cipher = xtest::OpenSslCipher(k.publicKey.get(), true, kOaep, kContentKey);
         k.pair->privateDecrypt(cipher.data(), nullptr, 256, 256, XSECCryptoKeyRSA::PAD_OAEP);
     },
     "Mac OS X SSL:RSA privateKeyDecrypt - Error removing OAEPadding"},
    {"DecryptOaepUnknownDigest",
     [](const Keys& k) {
         // MD5 is refused as OAEP digest before anything is decrypted, so the all-ones input is
         // never examined.
         Decrypt(*k.pair, Bytes(256, 1), XSECCryptoKeyRSA::PAD_OAEP, 256,
                 DSIGConstants::s_unicodeStrURIMD5);
     },
     "Mac OS X SSL:RSA - OAEP digest algorithm not supported"},
    {"DecryptOaepUnknownMgf",
     [](const Keys& k) {
         // A digest URI given where an MGF URI belongs is refused as an unknown MGF.
         Decrypt(*k.pair, Bytes(256, 1), XSECCryptoKeyRSA::PAD_OAEP, 256, nullptr,
                 DSIGConstants::s_unicodeStrURISHA1);
     },
     "Mac OS X SSL:RSA - OAEP MGF algorithm not supported"},
    {"EncryptWithEmptyKey",
     [](const Keys& k) { Encrypt(*k.empty, kContentKey, XSECCryptoKeyRSA::PAD_PKCS_1_5); },
     "OpenSSL:RSA - Attempt to encrypt data with empty key"},
    {"EncryptUnknownPadding",
     [](const Keys& k) { Encrypt(*k.publicOnly, kContentKey, XSECCryptoKeyRSA::PAD_NONE); },
     "OpenSSL:RSA - Unknown padding method"},
    {"EncryptOaepIntoTooSmallBuffer",
     [](const Keys& k) { Encrypt(*k.publicOnly, kContentKey, XSECCryptoKeyRSA::PAD_OAEP, 255); },
     "OpenSSL:RSA publicKeyEncrypt - Not enough space in cipherBuf"},
    {"EncryptOaepTooLong",
     [](const Keys& k) { Encrypt(*k.publicOnly, Bytes(215, 7), XSECCryptoKeyRSA::PAD_OAEP); },
     "OpenSSL:RSA publicKeyEncrypt - Error adding OAEPadding"},
    {"EncryptOaepUnknownDigest",
     [](const Keys& k) {
         // The same MD5 refusal on the public side, before any padding is added.
         Encrypt(*k.publicOnly, kContentKey, XSECCryptoKeyRSA::PAD_OAEP, 256,
                 DSIGConstants::s_unicodeStrURIMD5);
     },
     "OpenSSL:RSA - OAEP digest algorithm not supported"},
    {"EncryptOaepUnknownMgf",
     [](const Keys& k) {
         // The bare MGF1 base URI names no digest and is refused.
         Encrypt(*k.publicOnly, kContentKey, XSECCryptoKeyRSA::PAD_OAEP, 256, nullptr,
                 DSIGConstants::s_unicodeStrURIMGF1_BASE);
     },
     "OpenSSL:RSA - OAEP MGF algorithm not supported"},
    {"EncryptPkcs1TooLong",
     [](const Keys& k) { Encrypt(*k.publicOnly, Bytes(246, 7), XSECCryptoKeyRSA::PAD_PKCS_1_5); },
     "OpenSSL:RSA publicKeyEncrypt - Error performing PKCS1_5 padded RSA encrypt"},
    // Refused rather than written past the end of the buffer.
    {"EncryptPkcs1IntoTooSmallBuffer",
     [](const Keys& k) {
         // A PKCS#1 v1.5 block is 256 bytes, so a 255-byte buffer is refused.
         Encrypt(*k.publicOnly, kContentKey, XSECCryptoKeyRSA::PAD_PKCS_1_5, 255);
     },
     "OpenSSL:RSA publicKeyEncrypt - Error performing PKCS1_5 padded RSA encrypt"},
    // Without a buffer nothing is encrypted, and no length is reported as if it were.
    {"EncryptPkcs1IntoNoBuffer",
     [](const Keys& k) {
         // The input length 24 is kContentKey's size; only the null output pointer is at fault.
         k.publicOnly->publicEncrypt(kContentKey.data(), nullptr, 24, 256,
                                     XSECCryptoKeyRSA::PAD_PKCS_1_5);
     },
     "OpenSSL:RSA publicKeyEncrypt - Error performing PKCS1_5 padded RSA encrypt"},
};

// Parameterised over kMisuse; every case reads the same prepared Keys.
class MacKeyMisuseTest : public MacKeyTest, public ::testing::WithParamInterface<MisuseCase> {
protected:
    // The order matters: pair must exist before clone, and the signature from pair is checked with
    // publicOnly before any case runs. A misuse case that throws then reflects that case's misuse,
    // not a broken key store. It stops early if the base fixture has already failed fatally.
    void SetUp() override {
        MacKeyTest::SetUp();
        if (HasFatalFailure()) return;
        keys_.empty = ProviderKey();
        keys_.pair = std::make_unique<MacKeyRSA>(IdentityCert("signer"));
        keys_.publicOnly = std::make_unique<MacKeyRSA>(PublicCert("signer"));
        // clone() returns the base key type; the cast restores the RSA interface and the
        // unique_ptr takes ownership.
        keys_.clone.reset(static_cast<XSECCryptoKeyRSA*>(keys_.pair->clone()));
        keys_.publicKey = PublicKey("signer");
        keys_.sha1 = Digest(EVP_sha1(), kData);
        keys_.signature = Sign(*keys_.pair, XSECCryptoHash::HASH_SHA1, keys_.sha1);
        ASSERT_TRUE(
            Verify(*keys_.publicOnly, XSECCryptoHash::HASH_SHA1, keys_.sha1, keys_.signature));
    }

    Keys keys_;
};

TEST_P(MacKeyMisuseTest, RaisesRsaErrorWithFixedText) {
    // Runs the case's call and expects kRsaError carrying the case's text.
    xtest::ExpectCryptoException([this] { GetParam().call(keys_); }, kRsaError, GetParam().text);
}

// Each test is named after its case, so a failure reads as, for example,
// Calls/MacKeyMisuseTest.RaisesRsaErrorWithFixedText/SignSha224.
INSTANTIATE_TEST_SUITE_P(Calls, MacKeyMisuseTest, ::testing::ValuesIn(kMisuse),
                         [](const ::testing::TestParamInfo<MisuseCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------
// Key types and sizes.

struct KeyTypeCase {
    const char* name;
    // Takes the fixture so certificate-based keys can keep their certificates in it.
    std::unique_ptr<XSECCryptoKey> (*make)(MacKeyTest&);
    XSECCryptoKey::KeyType type;
    // Length in bytes: 256 for the 2048-bit test keys.
    unsigned int length;
};

void PrintTo(const KeyTypeCase& c, std::ostream* out) { *out << c.name; }

// A key is KEY_RSA_PUBLIC once a modulus is loaded, even without an exponent; an exponent alone
// leaves KEY_NONE. The four base64 characters of the ModulusLoaded row give three bytes, hence
// length 3.
const KeyTypeCase kKeyTypes[] = {
    {"FromProvider",
     [](MacKeyTest&) -> std::unique_ptr<XSECCryptoKey> { return MacKeyTest::ProviderKey(); },
     XSECCryptoKey::KEY_NONE, 0},
    {"KeyValueLoaded",
     [](MacKeyTest&) -> std::unique_ptr<XSECCryptoKey> { return MacKeyTest::KeyValue("signer"); },
     XSECCryptoKey::KEY_RSA_PUBLIC, 256},
    {"ModulusLoaded",
     [](MacKeyTest&) -> std::unique_ptr<XSECCryptoKey> {
         // Only a modulus is loaded here, no exponent.
         std::unique_ptr<XSECCryptoKeyRSA> key = MacKeyTest::ProviderKey();
         key->loadPublicModulusBase64BigNums("AQAB", 4);
         return key;
     },
     XSECCryptoKey::KEY_RSA_PUBLIC, 3},
    {"ExponentOnly",
     [](MacKeyTest&) -> std::unique_ptr<XSECCryptoKey> {
         std::unique_ptr<XSECCryptoKeyRSA> key = MacKeyTest::ProviderKey();
         key->loadPublicExponentBase64BigNums("AQAB", 4);
         return key;
     },
     XSECCryptoKey::KEY_NONE, 0},
    {"NullCertificate",
     [](MacKeyTest&) -> std::unique_ptr<XSECCryptoKey> {
         // A null certificate still yields an object, just with no key type.
         return std::make_unique<MacKeyRSA>(nullptr);
     },
     XSECCryptoKey::KEY_NONE, 0},
    {"CertificateWithPrivateKey",
     [](MacKeyTest& t) -> std::unique_ptr<XSECCryptoKey> {
         return std::make_unique<MacKeyRSA>(t.IdentityCert("signer"));
     },
     XSECCryptoKey::KEY_RSA_PAIR, 256},
    {"CertificateWithoutPrivateKey",
     [](MacKeyTest& t) -> std::unique_ptr<XSECCryptoKey> {
         return std::make_unique<MacKeyRSA>(t.PublicCert("recipient"));
     },
     XSECCryptoKey::KEY_RSA_PUBLIC, 256},
    {"CloneOfKeyPair",
     [](MacKeyTest& t) -> std::unique_ptr<XSECCryptoKey> {
         // The MacKeyRSA here is a temporary destroyed right after clone(), so the clone must
         // stand alone; it reports only the public half.
         return std::unique_ptr<XSECCryptoKey>(MacKeyRSA(t.IdentityCert("signer")).clone());
     },
     XSECCryptoKey::KEY_RSA_PUBLIC, 256},
    {"DsaCertificate",
     [](MacKeyTest& t) -> std::unique_ptr<XSECCryptoKey> {
         // A certificate with a DSA key gives an RSA key object with no type and no length.
         return std::make_unique<MacKeyRSA>(t.IdentityCert("dsa"));
     },
     XSECCryptoKey::KEY_NONE, 0},
};

class MacKeyTypeTest : public MacKeyTest, public ::testing::WithParamInterface<KeyTypeCase> {};

TEST_P(MacKeyTypeTest, TypeAndLength) {
    std::unique_ptr<XSECCryptoKey> key = GetParam().make(*this);
    // Every row must produce a MacKeyRSA, including the provider's keys, or the test stops here.
    auto* rsa = dynamic_cast<MacKeyRSA*>(key.get());
    ASSERT_NE(rsa, nullptr);
    EXPECT_EQ(rsa->getKeyType(), GetParam().type);
    EXPECT_EQ(rsa->getLength(), GetParam().length);
    // The library compares provider names of keys: ours are OpenSSL's.
    EXPECT_TRUE(
        xercesc::XMLString::equals(rsa->getProviderName(), DSIGConstants::s_unicodeStrPROVOpenSSL));
}

INSTANTIATE_TEST_SUITE_P(Keys, MacKeyTypeTest, ::testing::ValuesIn(kKeyTypes),
                         [](const ::testing::TestParamInfo<KeyTypeCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------
// Signatures: made through the key store, checked by OpenSSL and by the library's own key;
// made by OpenSSL, checked with the numbers of an RSAKeyValue.

struct SignCase {
    // The same digest named twice: once as the library's hash type, once as OpenSSL's digest
    // constructor.
    const char* name;
    XSECCryptoHash::HashType type;
    const EVP_MD* (*md)();
};

void PrintTo(const SignCase& c, std::ostream* out) { *out << c.name; }

// SHA-224 is left out because signing with it is refused (see SignSha224).
const SignCase kSignatures[] = {
    {"SHA1", XSECCryptoHash::HASH_SHA1, EVP_sha1},
    {"MD5", XSECCryptoHash::HASH_MD5, EVP_md5},
    {"SHA256", XSECCryptoHash::HASH_SHA256, EVP_sha256},
    {"SHA384", XSECCryptoHash::HASH_SHA384, EVP_sha384},
    {"SHA512", XSECCryptoHash::HASH_SHA512, EVP_sha512},
};

class MacKeySignTest : public MacKeyTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(MacKeySignTest, SignatureThroughKeyStoreVerifiesWithOpenSsl) {
    const SignCase& c = GetParam();
    const Bytes digest = Digest(c.md(), kData);
    MacKeyRSA key(IdentityCert("signer"));

    // The default 1024-character buffer holds the 350-character result.
    const std::string text = Sign(key, c.type, digest);
    // 256 bytes: five lines of 64 characters and one of 24, each ending in a line feed.
    ASSERT_EQ(text.size(), 350u);
    // Lines are 65 characters with their line feeds, so feeds sit at 64, 129, 194, 259 and 324;
    // the last one, at 349, is checked by back().
    for (size_t i = 64; i < text.size(); i += 65) EXPECT_EQ(text[i], '\n') << i;
    EXPECT_EQ(text.back(), '\n');

    const Bytes signature = xtest::Unbase64(text);
    ASSERT_EQ(signature.size(), 256u);
    // An independent check: OpenSSL must accept the key store's signature with the same digest
    // type.
    EXPECT_TRUE(OpenSslVerify(PublicKey("signer").get(), c.md(), digest, signature));

    OpenSsl::EvpPkeyPtr publicKey = PublicKey("signer");
    // The library's own OpenSSL-based key, built from the same public key, must agree with
    // MacKeyRSA.
    OpenSSLCryptoKeyRSA libraryKey(publicKey.get());
    EXPECT_TRUE(Verify(libraryKey, c.type, digest, text));
    // A temporary MacKeyRSA holding only the certificate's public key verifies the same text.
    EXPECT_TRUE(Verify(MacKeyRSA(PublicCert("signer")), c.type, digest, text));
}

TEST_P(MacKeySignTest, OpenSslSignatureVerifiesWithKeyValueNumbers) {
    const SignCase& c = GetParam();
    const Bytes digest = Digest(c.md(), kData);
    // The reverse direction: OpenSSL signs with the signer's private key and the library checks
    // it.
    const Bytes signature = OpenSslSign(PrivateKey("signer").get(), c.md(), digest);
    ASSERT_EQ(signature.size(), 256u);

    std::unique_ptr<XSECCryptoKeyRSA> key = KeyValue("signer");
    // The same signature must verify both in 64-character lines and as one unbroken base64 line.
    EXPECT_TRUE(Verify(*key, c.type, digest, Wrapped(Base64(signature))));
    EXPECT_TRUE(Verify(*key, c.type, digest, Base64(signature)));
}

INSTANTIATE_TEST_SUITE_P(Digests, MacKeySignTest, ::testing::ValuesIn(kSignatures),
                         [](const ::testing::TestParamInfo<SignCase>& info) {
                             return std::string(info.param.name);
                         });

// What does not verify is answered with false, never with an exception.
TEST_F(MacKeyTest, VerifyAnswersFalseForWhatDoesNotMatch) {
    // Each row below changes one thing from a signature that does verify: the digest, the bytes,
    // the length, the key or the digest type.
    const Bytes digest = Digest(EVP_sha256(), kData);
    const Bytes signature = OpenSslSign(PrivateKey("signer").get(), EVP_sha256(), digest);
    ASSERT_EQ(signature.size(), 256u);
    Bytes flipped = signature;
    // Flips the lowest bit of one byte in the middle of the signature.
    flipped[100] ^= 0x01;
    Bytes otherDigest = digest;
    // Flips the top bit of the first digest byte.
    otherDigest[0] ^= 0x80;
    // A valid signature over the same digest, but by the recipient's key instead of the signer's.
    const Bytes otherKey = OpenSslSign(PrivateKey("recipient").get(), EVP_sha256(), digest);

    struct Row {
        const char* name;
        XSECCryptoHash::HashType type;
        Bytes digest;
        std::string signature;
    };
    const Row rows[] = {
        {"another digest", XSECCryptoHash::HASH_SHA256, otherDigest, Base64(signature)},
        {"a changed signature", XSECCryptoHash::HASH_SHA256, digest, Base64(flipped)},
        {"a shortened signature", XSECCryptoHash::HASH_SHA256, digest,
         Base64(Bytes(signature.begin(), signature.end() - 1))},
        {"another key's signature", XSECCryptoHash::HASH_SHA256, digest, Base64(otherKey)},
        {"another digest type", XSECCryptoHash::HASH_SHA512, digest, Base64(signature)},
        {"no signature", XSECCryptoHash::HASH_SHA256, digest, ""},
        {"a value longer than 1024 bytes", XSECCryptoHash::HASH_SHA256, digest,
         Base64(Bytes(1025, 0x5a))},
    };
    // Only the signer's public numbers are loaded, so only a signature by the signer can verify,
    // and none of these rows should.
    std::unique_ptr<XSECCryptoKeyRSA> key = KeyValue("signer");
    for (const Row& row : rows) {
        // An exception here would fail the test, so each row has to come back as plain false.
        EXPECT_FALSE(Verify(*key, row.type, row.digest, row.signature)) << row.name;
    }
}

// ---------------------------------------------------------------------------------------
// Key transport: wrapped by OpenSSL and unwrapped through the key store; wrapped with the
// certificate's public key and unwrapped by OpenSSL.

struct WrapCase {
    const char* name;
    XSECCryptoKeyRSA::PaddingType padding;
    // Each URI is stored by address because the library's constants only hold values once the
    // library has started.
    const XMLCh* const* hashURI;  // null: not named
    const XMLCh* const* mgfURI;
    xtest::Wrapping openssl;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

// Each row pairs the library's padding and URIs with OpenSSL settings that must describe the same
// block. Null URIs mean defaults: OaepDefaults matches SHA-1 for both OAEP digest and MGF1, and
// OaepSha256Mgf1Sha1 names only SHA-256 and relies on the MGF1 default. The OpenSSL label is
// passed to the library as the OAEP parameters.
const WrapCase kWrappings[] = {
    {"Pkcs1", XSECCryptoKeyRSA::PAD_PKCS_1_5, nullptr, nullptr, kPkcs1},
    {"OaepDefaults", XSECCryptoKeyRSA::PAD_OAEP, nullptr, nullptr, kOaep},
    {"OaepSha1Named", XSECCryptoKeyRSA::PAD_OAEP, &DSIGConstants::s_unicodeStrURISHA1,
     &DSIGConstants::s_unicodeStrURIMGF1_SHA1, kOaep},
    {"OaepParams",
     XSECCryptoKeyRSA::PAD_OAEP,
     nullptr,
     nullptr,
     {RSA_PKCS1_OAEP_PADDING, EVP_sha1, EVP_sha1, "Quorvex OAEPparams"}},
    {"OaepSha256Mgf1Sha256",
     XSECCryptoKeyRSA::PAD_OAEP,
     &DSIGConstants::s_unicodeStrURISHA256,
     &DSIGConstants::s_unicodeStrURIMGF1_SHA256,
     {RSA_PKCS1_OAEP_PADDING, EVP_sha256, EVP_sha256, ""}},
    {"OaepSha256Mgf1Sha1",
     XSECCryptoKeyRSA::PAD_OAEP,
     &DSIGConstants::s_unicodeStrURISHA256,
     nullptr,
     {RSA_PKCS1_OAEP_PADDING, EVP_sha256, EVP_sha1, ""}},
    {"OaepSha512Params",
     XSECCryptoKeyRSA::PAD_OAEP,
     &DSIGConstants::s_unicodeStrURISHA512,
     &DSIGConstants::s_unicodeStrURIMGF1_SHA512,
     {RSA_PKCS1_OAEP_PADDING, EVP_sha512, EVP_sha512, "label"}},
};

class MacKeyWrapTest : public MacKeyTest, public ::testing::WithParamInterface<WrapCase> {};

// OpenSSL wraps the content key with the recipient's public key; the key store opens it through
// the recipient's certificate.
TEST_P(MacKeyWrapTest, OpenSslWrappedKeyUnwrapsThroughKeyStore) {
    const WrapCase& c = GetParam();
    const Bytes cipher =
        xtest::OpenSslCipher(PublicKey("recipient").get(), true, c.openssl, kContentKey);
    // A 2048-bit modulus always gives a 256-byte block, whatever the padding.
    ASSERT_EQ(cipher.size(), 256u);

    MacKeyRSA key(IdentityCert("recipient"));
    // Uri turns a null row entry into a null URI, so the library falls back to its defaults.
    EXPECT_EQ(Decrypt(key, cipher, c.padding, 256, Uri(c.hashURI), Uri(c.mgfURI), c.openssl.label),
              kContentKey);
}

// The certificate's public key wraps the content key; OpenSSL opens it with the matching private
// key.
TEST_P(MacKeyWrapTest, PublicKeyWrapUnwrapsWithOpenSsl) {
    const WrapCase& c = GetParam();
    MacKeyRSA key(PublicCert("recipient"));
    const Bytes cipher =
        Encrypt(key, kContentKey, c.padding, 256, Uri(c.hashURI), Uri(c.mgfURI), c.openssl.label);
    ASSERT_EQ(cipher.size(), 256u);
    EXPECT_EQ(xtest::OpenSslCipher(PrivateKey("recipient").get(), false, c.openssl, cipher),
              kContentKey);
    // Both paddings are randomised: the same key never gives the same block twice.
    EXPECT_NE(
        Encrypt(key, kContentKey, c.padding, 256, Uri(c.hashURI), Uri(c.mgfURI), c.openssl.label),
        cipher);
}

// A key built only from the recipient's modulus and exponent wraps the content key, and the key
// store opens it with the private key.
TEST_P(MacKeyWrapTest, KeyValueWrapUnwrapsThroughKeyStore) {
    const WrapCase& c = GetParam();
    std::unique_ptr<XSECCryptoKeyRSA> wrapper = KeyValue("recipient");
    const Bytes cipher = Encrypt(*wrapper, kContentKey, c.padding, 256, Uri(c.hashURI),
                                 Uri(c.mgfURI), c.openssl.label);
    MacKeyRSA key(IdentityCert("recipient"));
    EXPECT_EQ(Decrypt(key, cipher, c.padding, 256, Uri(c.hashURI), Uri(c.mgfURI), c.openssl.label),
              kContentKey);
}

// Test names come from the row names, as in
// Paddings/MacKeyWrapTest.PublicKeyWrapUnwrapsWithOpenSsl/OaepParams.
INSTANTIATE_TEST_SUITE_P(Paddings, MacKeyWrapTest, ::testing::ValuesIn(kWrappings),
                         [](const ::testing::TestParamInfo<WrapCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
