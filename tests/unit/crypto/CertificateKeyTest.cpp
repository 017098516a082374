// Private-key and public-key operations of certificates through the key store, checked
// against OpenSSL directly.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>

#include "CertFixture.h"
#include "crypto/HashPlaceholder.h"
#include "crypto/mac/CertificateMac.h"
#include "crypto/mac/HashMac.h"
#include "support/OpenSslHandles.h"

namespace {

using Crypto::CertificateMac;
using Crypto::Hash;
using Crypto::HashPlaceholder;
using qtest::Bytes;
using qtest::Digest;

// One fixed message, digested per case with OpenSSL, so signing and both verifications see the
// same digest bytes.
const Bytes kMessage = qtest::ToBytes("The quick brown fox jumps over the lazy dog");

// OpenSSL's own check of a PKCS#1 v1.5 signature over a digest with a certificate's key.
bool OpenSslVerifies(const Bytes& certificate, const EVP_MD* md, const Bytes& digest,
                     const Bytes& signature) {
    // The key is borrowed from cert with get0, so cert must outlive every use of ctx; each step
    // must return 1, and any failure gives false.
    const qtest::X509Ptr cert = qtest::ParseDer(certificate);
    EVP_PKEY* key = X509_get0_pubkey(cert.get());
    OpenSsl::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    // Padding and digest type are set before verifying, so the digest must have the length of md
    // and the signature must be PKCS#1 v1.5.
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
           EVP_PKEY_CTX_set_signature_md(ctx.get(), md) == 1 &&
           EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(),
                           digest.size()) == 1;
}

Bytes OpenSslEncrypt(const Bytes& certificate, const Bytes& plain) {
    const qtest::X509Ptr cert = qtest::ParseDer(certificate);
    OpenSsl::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(X509_get0_pubkey(cert.get()), nullptr));
    size_t length = 0;
    // The first encrypt call with a null output buffer only reports the buffer size needed; any
    // failed step returns an empty result.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &length, plain.data(), plain.size()) != 1) {
        return {};
    }
    Bytes cipher(length);
    if (EVP_PKEY_encrypt(ctx.get(), cipher.data(), &length, plain.data(), plain.size()) != 1) {
        return {};
    }
    // The second call may write fewer bytes than the size first reported.
    cipher.resize(length);
    return cipher;
}

struct SignCase {
    const char* name;
    Hash::HashType type;
    // Gives the OpenSSL digest matching type, so the expected digest and the one the platform
    // service computes agree.
    const EVP_MD* (*md)();
};

class SignHashTest : public qtest::CertTest, public ::testing::WithParamInterface<SignCase> {};

// The signature made through the key store verifies with OpenSSL and with VerifyHash of a
// certificate made from DER bytes only.
TEST_P(SignHashTest, OpenSslVerifiesSignature) {
    const SignCase& c = GetParam();
    auto signer = Identity("signer");
    const Bytes digest = Digest(c.md(), kMessage);
    HashPlaceholder hash(c.type, digest);

    Bytes signature = signer->SignHash(&hash);
    // Signature length equals the RSA modulus length: 256 bytes for the signer's 2048-bit key.
    ASSERT_EQ(signature.size(), 256u);
    EXPECT_TRUE(OpenSslVerifies(qtest::Pki("signer.der"), c.md(), digest, signature));

    auto verifier = FromDer("signer");
    // The verifier has no key store identity, so verifying needs only the public key from the DER
    // bytes.
    EXPECT_EQ(verifier->VerifyHash(&hash, &signature), Crypto::Valid);
    // The same digest computed by the platform's digest service.
    Crypto::HashMac fed(c.type);
    fed.FeedData(kMessage.data(), static_cast<unsigned int>(kMessage.size()));
    EXPECT_EQ(verifier->VerifyHash(&fed, &signature), Crypto::Valid);

    // One flipped bit makes the result Invalid rather than Unknown, and so does a signature cut to
    // 100 bytes.
    signature[100] ^= 0x01;
    EXPECT_EQ(verifier->VerifyHash(&hash, &signature), Crypto::Invalid);
    signature.resize(100);
    EXPECT_EQ(verifier->VerifyHash(&hash, &signature), Crypto::Invalid);
}

INSTANTIATE_TEST_SUITE_P(Digests, SignHashTest,
                         ::testing::Values(SignCase{"MD5", Hash::MD5, EVP_md5},
                                           SignCase{"SHA1", Hash::SHA1, EVP_sha1},
                                           SignCase{"SHA256", Hash::SHA256, EVP_sha256},
                                           SignCase{"SHA384", Hash::SHA384, EVP_sha384},
                                           SignCase{"SHA512", Hash::SHA512, EVP_sha512}),
                         qtest::CaseName<SignCase>);

using CertificateKeyTest = qtest::CertTest;

TEST_F(CertificateKeyTest, SignHashFailuresGiveEmptySignatures) {
    auto signer = Identity("signer");
    HashPlaceholder empty(Hash::SHA256, {});
    // A 20-byte digest under the SHA-256 type has the wrong length for it, so signing refuses.
    HashPlaceholder shortDigest(Hash::SHA256, Bytes(20, 1));
    HashPlaceholder sha1(Hash::SHA1, Bytes(20, 1));

    EXPECT_TRUE(signer->SignHash(nullptr).empty());
    EXPECT_TRUE(signer->SignHash(&empty).empty());
    EXPECT_TRUE(signer->SignHash(&shortDigest).empty());
    // The same certificate read from DER alone has no private key and so no signature.
    EXPECT_TRUE(FromDer("signer")->SignHash(&sha1).empty()) << "no identity";
    EXPECT_FALSE(signer->SignHash(&sha1).empty());
    // A DSA identity cannot make the RSA signature.
    EXPECT_TRUE(Identity("dsa")->SignHash(&sha1).empty());
}

TEST_F(CertificateKeyTest, VerifyHashUndecidableIsUnknown) {
    auto verifier = FromDer("signer");
    HashPlaceholder sha1(Hash::SHA1, Bytes(20, 1));
    HashPlaceholder empty(Hash::SHA1, {});
    Bytes signature(256, 1);
    // A missing signature, an empty digest or a DSA key leaves the result undecided, Unknown,
    // unlike a signature that checks out wrong.
    EXPECT_EQ(verifier->VerifyHash(&sha1, nullptr), Crypto::Unknown);
    EXPECT_EQ(verifier->VerifyHash(&empty, &signature), Crypto::Unknown);
    EXPECT_EQ(FromDer("dsa")->VerifyHash(&sha1, &signature), Crypto::Unknown);
}

TEST_F(CertificateKeyTest, DecryptsKeyOpenSslEncrypted) {
    auto recipient = Identity("recipient");
    const Bytes key = qtest::ToBytes("0123456789abcdefghijklmn");  // a Triple-DES key
    const Bytes cipher = OpenSslEncrypt(qtest::Pki("recipient.der"), key);
    ASSERT_FALSE(cipher.empty());

    // Padding mode 10 strips the PKCS#1 padding and returns just the 24 key bytes.
    EXPECT_EQ(recipient->Decrypt(cipher, 10), key);

    // Without padding removal: the whole block, 00 02 <random non-zero> 00 <key>.
    const Bytes block = recipient->Decrypt(cipher, 0);
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x02);
    // The separator sits right before the key: 256 - 24 - 1 = 231.
    EXPECT_EQ(block[256 - key.size() - 1], 0x00);
    EXPECT_EQ(Bytes(block.end() - static_cast<long>(key.size()), block.end()), key);
}

TEST_F(CertificateKeyTest, DecryptFailuresGiveEmptyResults) {
    auto recipient = Identity("recipient");
    const Bytes cipher = OpenSslEncrypt(qtest::Pki("recipient.der"), qtest::ToBytes("key"));
    EXPECT_TRUE(FromDer("recipient")->Decrypt(cipher, 10).empty()) << "no identity";
    EXPECT_TRUE(recipient->Decrypt({}, 10).empty());
    // 7 is not an accepted padding mode, so nothing is returned.
    EXPECT_TRUE(recipient->Decrypt(cipher, 7).empty()) << "unknown padding";
    // These bytes were not encrypted for the recipient's key, so padding removal fails and the
    // result is empty.
    EXPECT_TRUE(recipient->Decrypt(Bytes(256, 0x55), 10).empty()) << "not PKCS#1";
    // The signer's key cannot decrypt what was encrypted for the recipient.
    EXPECT_TRUE(Identity("signer")->Decrypt(cipher, 10).empty()) << "another key";
}

}  // namespace
