/*
 * Tests MacCryptoProvider against OpenSSL and the signature library. It checks that the library's
 * global provider is this class, and that hash() and HMAC(), reached both by type and by algorithm
 * URI, give OpenSSL's results over the fixed text kData. It also checks which algorithms the
 * provider reports as supported, which concrete key classes its factories hand out, and how its
 * Base64 codec, X509 object and random source behave. Case tables drive the parameterised suites,
 * with one PrintTo per case type so failures and test names show the case name.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <string>
#include <xercesc/util/XMLString.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyDSA.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyEC.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoX509.hpp>
#include <xsec/enc/XSCrypt/XSCryptCryptoBase64.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "xmlsec/MacCryptoProvider.h"
#include "xmlsec/MacKeyRSA.h"
#include "xmlsec/XmlSecFixture.h"

namespace {

using xtest::Bytes;
using xtest::Digest;

const std::string kData = "Quorvex digests this text";

// Converts a library string to a narrow one; a null result from transcode becomes an empty string,
// and the transcoded buffer is handed back to Xerces through release.
std::string Text(const XMLCh* text) {
    char* narrow = xercesc::XMLString::transcode(text);
    std::string out(narrow ? narrow : "");
    xercesc::XMLString::release(&narrow);
    return out;
}

// finish writes at most sizeof value bytes and returns how many it wrote, so the vector holds
// exactly the digest, for example 32 bytes for SHA-256.
Bytes Finish(XSECCryptoHash& hash) {
    unsigned char value[XSEC_MAX_HASH_SIZE];
    const unsigned int length = hash.finish(value, sizeof value);
    return Bytes(value, value + length);
}

// Expects the global provider to already be a MacCryptoProvider when the test runs, and checks the
// name it reports.
TEST(MacCryptoProvider, IsTheProviderTheLibraryUses) {
    ASSERT_NE(dynamic_cast<MacCryptoProvider*>(XSECPlatformUtils::g_cryptoProvider), nullptr);
    EXPECT_EQ(Text(XSECPlatformUtils::g_cryptoProvider->getProviderName()), "MacOSXProvider");
}

// ---------------------------------------------------------------------------------------
// Digests and HMACs: OpenSSL's, reached by type and by the URIs documents name.

struct DigestCase {
    const char* name;
    XSECCryptoHash::HashType type;
    const XMLCh* const* uri;  // the library's constant, read when the test runs
    const EVP_MD* (*md)();
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.name; }

const DigestCase kDigests[] = {
    {"SHA1", XSECCryptoHash::HASH_SHA1, &DSIGConstants::s_unicodeStrURISHA1, EVP_sha1},
    {"MD5", XSECCryptoHash::HASH_MD5, &DSIGConstants::s_unicodeStrURIMD5, EVP_md5},
    {"SHA224", XSECCryptoHash::HASH_SHA224, &DSIGConstants::s_unicodeStrURISHA224, EVP_sha224},
    {"SHA256", XSECCryptoHash::HASH_SHA256, &DSIGConstants::s_unicodeStrURISHA256, EVP_sha256},
    {"SHA384", XSECCryptoHash::HASH_SHA384, &DSIGConstants::s_unicodeStrURISHA384, EVP_sha384},
    {"SHA512", XSECCryptoHash::HASH_SHA512, &DSIGConstants::s_unicodeStrURISHA512, EVP_sha512},
};

// Each test gets a fresh provider, so no hash or key outlives one case.
class ProviderDigestTest : public ::testing::TestWithParam<DigestCase> {
protected:
    MacCryptoProvider provider_;
};

// Two objects per case, one built from the type and one from the URI, must each report the case's
// type and produce OpenSSL's digest of kData; const_cast is there because hash() takes a non-const
// pointer but only reads it.
TEST_P(ProviderDigestTest, HashByTypeAndUriIsOpenSslDigest) {
    const DigestCase& c = GetParam();
    std::unique_ptr<XSECCryptoHash> hashes[] = {
        std::unique_ptr<XSECCryptoHash>(provider_.hash(c.type)),
        std::unique_ptr<XSECCryptoHash>(provider_.hash(*c.uri))};
    for (const auto& hash : hashes) {
        ASSERT_NE(hash, nullptr);
        EXPECT_EQ(hash->getHashType(), c.type);
        hash->reset();
        hash->hash(reinterpret_cast<unsigned char*>(const_cast<char*>(kData.data())),
                   static_cast<unsigned int>(kData.size()));
        EXPECT_EQ(Finish(*hash), Digest(c.md(), kData));
    }
}

// The secret goes through the provider's own HMAC key object, then the result is compared with
// OpenSSL's one-shot HMAC over the same digest, secret and data.
TEST_P(ProviderDigestTest, HmacIsOpenSslHmac) {
    const DigestCase& c = GetParam();
    std::string secret = "an HMAC password";
    std::unique_ptr<XSECCryptoHash> hmac(provider_.HMAC(c.type));
    std::unique_ptr<XSECCryptoKeyHMAC> key(provider_.keyHMAC());
    ASSERT_NE(hmac, nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->getKeyType(), XSECCryptoKey::KEY_HMAC);
    key->setKey(reinterpret_cast<unsigned char*>(&secret[0]),
                static_cast<unsigned int>(secret.size()));
    hmac->setKey(key.get());
    hmac->hash(reinterpret_cast<unsigned char*>(const_cast<char*>(kData.data())),
               static_cast<unsigned int>(kData.size()));

    // EVP_MAX_MD_SIZE bounds every digest in the table, so the one-shot HMAC cannot overrun this
    // buffer.
    unsigned char expected[EVP_MAX_MD_SIZE];
    unsigned int expectedLength = 0;
    HMAC(c.md(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(kData.data()), kData.size(), expected,
         &expectedLength);
    EXPECT_EQ(Finish(*hmac), Bytes(expected, expected + expectedLength));
}

INSTANTIATE_TEST_SUITE_P(Digests, ProviderDigestTest, ::testing::ValuesIn(kDigests),
                         [](const ::testing::TestParamInfo<DigestCase>& info) {
                             return std::string(info.param.name);
                         });

// HASH_NONE and an unrecognised URI must give null; wrapping the result in unique_ptr frees any
// object that comes back anyway.
TEST(MacCryptoProvider, UnknownDigestGivesNoObject) {
    MacCryptoProvider provider;
    const xtest::XStr unknown("http://example.org/no-such-digest");
    EXPECT_EQ(std::unique_ptr<XSECCryptoHash>(provider.hash(XSECCryptoHash::HASH_NONE)), nullptr);
    EXPECT_EQ(std::unique_ptr<XSECCryptoHash>(provider.HMAC(XSECCryptoHash::HASH_NONE)), nullptr);
    EXPECT_EQ(std::unique_ptr<XSECCryptoHash>(provider.hash(unknown.get())), nullptr);
}

// ---------------------------------------------------------------------------------------
// What the provider says it supports.

struct SupportCase {
    const char* name;
    // Each entry asks about one algorithm through a template instance that fixes the constant at
    // compile time.
    bool (*ask)(const MacCryptoProvider&);
    bool supported;
};

void PrintTo(const SupportCase& c, std::ostream* out) { *out << c.name; }

// Turns a hash type constant into a plain function pointer the table can hold; the symmetric twin
// below does the same for cipher key types.
template <XSECCryptoHash::HashType T>
bool HashSupported(const MacCryptoProvider& p) {
    return p.algorithmSupported(T);
}
template <XSECCryptoSymmetricKey::SymmetricKeyType T>
bool SymmetricSupported(const MacCryptoProvider& p) {
    return p.algorithmSupported(T);
}

const SupportCase kSupport[] = {
    // Only the two digests the design started with, although hash() serves the SHA-2 family.
    {"SHA1", HashSupported<XSECCryptoHash::HASH_SHA1>, true},
    {"MD5", HashSupported<XSECCryptoHash::HASH_MD5>, true},
    {"SHA224", HashSupported<XSECCryptoHash::HASH_SHA224>, false},
    {"SHA256", HashSupported<XSECCryptoHash::HASH_SHA256>, false},
    {"SHA384", HashSupported<XSECCryptoHash::HASH_SHA384>, false},
    {"SHA512", HashSupported<XSECCryptoHash::HASH_SHA512>, false},
    {"NoHash", HashSupported<XSECCryptoHash::HASH_NONE>, false},
    {"TripleDES", SymmetricSupported<XSECCryptoSymmetricKey::KEY_3DES_192>, true},
    {"AES128", SymmetricSupported<XSECCryptoSymmetricKey::KEY_AES_128>, true},
    {"AES192", SymmetricSupported<XSECCryptoSymmetricKey::KEY_AES_192>, true},
    {"AES256", SymmetricSupported<XSECCryptoSymmetricKey::KEY_AES_256>, true},
    {"NoCipher", SymmetricSupported<XSECCryptoSymmetricKey::KEY_NONE>, false},
};

class ProviderSupportTest : public ::testing::TestWithParam<SupportCase> {};

TEST_P(ProviderSupportTest, AlgorithmSupported) {
    MacCryptoProvider provider;
    EXPECT_EQ(GetParam().ask(provider), GetParam().supported);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ProviderSupportTest, ::testing::ValuesIn(kSupport),
                         [](const ::testing::TestParamInfo<SupportCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------
// Key and object factories: which implementation each hands out.

struct FactoryCase {
    // make builds the key, isExpectedClass checks its dynamic class, and type is the getKeyType()
    // expected of the fresh key.
    const char* name;
    XSECCryptoKey* (*make)(const MacCryptoProvider&);
    bool (*isExpectedClass)(const XSECCryptoKey*);
    XSECCryptoKey::KeyType type;
};

void PrintTo(const FactoryCase& c, std::ostream* out) { *out << c.name; }

// True when the key's dynamic type is T or derives from it.
template <typename T>
bool Is(const XSECCryptoKey* key) {
    return dynamic_cast<const T*>(key) != nullptr;
}

template <XSECCryptoSymmetricKey::SymmetricKeyType T>
XSECCryptoKey* Symmetric(const MacCryptoProvider& p) {
    return p.keySymmetric(T);
}

// DSA and EC keys come from the library's OpenSSL classes; like the RSA key, they report KEY_NONE
// until key material is loaded.
const FactoryCase kFactories[] = {
    // An RSA key of ours, empty until the library loads numbers into it.
    {"RSA", [](const MacCryptoProvider& p) -> XSECCryptoKey* { return p.keyRSA(); }, Is<MacKeyRSA>,
     XSECCryptoKey::KEY_NONE},
    {"DSA", [](const MacCryptoProvider& p) -> XSECCryptoKey* { return p.keyDSA(); },
     Is<OpenSSLCryptoKeyDSA>, XSECCryptoKey::KEY_NONE},
    {"EC", [](const MacCryptoProvider& p) -> XSECCryptoKey* { return p.keyEC(); },
     Is<OpenSSLCryptoKeyEC>, XSECCryptoKey::KEY_NONE},
    {"HMAC", [](const MacCryptoProvider& p) -> XSECCryptoKey* { return p.keyHMAC(); },
     Is<XSECCryptoKeyHMAC>, XSECCryptoKey::KEY_HMAC},
    {"TripleDES", Symmetric<XSECCryptoSymmetricKey::KEY_3DES_192>, Is<XSECCryptoSymmetricKey>,
     XSECCryptoKey::KEY_SYMMETRIC},
    {"AES256", Symmetric<XSECCryptoSymmetricKey::KEY_AES_256>, Is<XSECCryptoSymmetricKey>,
     XSECCryptoKey::KEY_SYMMETRIC},
};

class ProviderFactoryTest : public ::testing::TestWithParam<FactoryCase> {};

// Every factory's key, the MacKeyRSA one included, must also report the OpenSSL provider name.
TEST_P(ProviderFactoryTest, MakesTheLibraryKeyType) {
    const FactoryCase& c = GetParam();
    MacCryptoProvider provider;
    std::unique_ptr<XSECCryptoKey> key(c.make(provider));
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(c.isExpectedClass(key.get()));
    EXPECT_EQ(key->getKeyType(), c.type);
    EXPECT_TRUE(
        xercesc::XMLString::equals(key->getProviderName(), DSIGConstants::s_unicodeStrPROVOpenSSL));
}

INSTANTIATE_TEST_SUITE_P(Keys, ProviderFactoryTest, ::testing::ValuesIn(kFactories),
                         [](const ::testing::TestParamInfo<FactoryCase>& info) {
                             return std::string(info.param.name);
                         });

// Each of the four cipher types, asked for by keySymmetric, must come back reporting that same
// type.
TEST(MacCryptoProvider, SymmetricKeysHaveTheAskedType) {
    MacCryptoProvider provider;
    for (auto type : {XSECCryptoSymmetricKey::KEY_3DES_192, XSECCryptoSymmetricKey::KEY_AES_128,
                      XSECCryptoSymmetricKey::KEY_AES_192, XSECCryptoSymmetricKey::KEY_AES_256}) {
        std::unique_ptr<XSECCryptoSymmetricKey> key(provider.keySymmetric(type));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->getSymmetricKeyType(), type);
    }
}

TEST(MacCryptoProvider, Base64IsTheLibrarysPortableCodec) {
    MacCryptoProvider provider;
    std::unique_ptr<XSECCryptoBase64> codec(provider.base64());
    ASSERT_NE(dynamic_cast<XSCryptCryptoBase64*>(codec.get()), nullptr);

    // The array holds a trailing NUL, so 7 bytes are encoded. Six bytes form two full groups and
    // give 8 characters; the last byte gives 2 characters plus "==", 12 in all.
    unsigned char in[] = "Quorvex";
    unsigned char out[64] = {};
    codec->encodeInit();
    unsigned int length = codec->encode(in, 7, out, sizeof out);
    // encode may hold back a partial group, so encodeFinish appends the rest after the length
    // already written.
    length += codec->encodeFinish(out + length, sizeof out - length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "UXVvcnZleA==");
}

// Needs QUORVEX_TEST_PKI from ctest. The certificate signer.der is fed to the object as Base64,
// and the public key cloned from it must be RSA.
TEST(MacCryptoProvider, X509IsOpenSslsAndReadsACertificate) {
    MacCryptoProvider provider;
    std::unique_ptr<XSECCryptoX509> x509(provider.X509());
    ASSERT_NE(dynamic_cast<OpenSSLCryptoX509*>(x509.get()), nullptr);
    const char* pki = std::getenv("QUORVEX_TEST_PKI");
    ASSERT_TRUE(pki && *pki) << "QUORVEX_TEST_PKI is not set: run through ctest";
    const std::string b64 = xtest::Base64(qtest::Pki("signer.der"));
    x509->loadX509Base64Bin(b64.data(), static_cast<unsigned int>(b64.size()));
    std::unique_ptr<XSECCryptoKey> key(x509->clonePublicKey());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->getKeyType(), XSECCryptoKey::KEY_RSA_PUBLIC);
}

// Two 48-byte fills must differ from each other and from all zeros; a chance match is about
// 2^-384. A zero-length request must report 0 bytes.
TEST(MacCryptoProvider, RandomFillsTheWholeBuffer) {
    MacCryptoProvider provider;
    Bytes first(48, 0);
    Bytes second(48, 0);
    EXPECT_EQ(provider.getRandom(first.data(), 48), 48u);
    EXPECT_EQ(provider.getRandom(second.data(), 48), 48u);
    EXPECT_NE(first, second);
    EXPECT_NE(first, Bytes(48, 0));
    EXPECT_EQ(provider.getRandom(first.data(), 0), 0u);
}

}  // namespace
