/*
 * Tests public keys built by PublicKeyFactoryMac from the fixture's certificates. The factory
 * yields an RSA or DSA key object depending on the certificate. Keys are equal only when algorithm
 * and numbers match. The stored numbers convert back to the big-endian bytes OpenSSL reports. The
 * factory returns null for a null, unparsable or EC certificate. KeyOf wraps the factory's raw
 * pointer so each test owns and frees its key.
 */
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <memory>

#include "CertFixture.h"
#include "crypto/Exception.h"
#include "crypto/PublicKeyDSS.h"
#include "crypto/PublicKeyRSA.h"
#include "crypto/mac/PublicKeyFactoryMac.h"
#include "crypto/mac/PublicKeyRSAMac.h"

namespace {

using Crypto::Certificate;
using Crypto::PublicKey;
using qtest::Bytes;

class PublicKeyTest : public qtest::CertTest {
protected:
    std::unique_ptr<PublicKey> KeyOf(Certificate* certificate) {
        return std::unique_ptr<PublicKey>(factory_.CreatePublicKey(certificate));
    }
    std::unique_ptr<PublicKey> KeyOf(const std::string& name) {
        auto cert = FromDer(name);
        // cert is destroyed when this function returns, yet the tests go on using the returned
        // key.
        return KeyOf(cert.get());
    }
    Crypto::PublicKeyFactoryMac factory_;
};

TEST_F(PublicKeyTest, ComparesKeysByAlgorithmAndNumbers) {
    const auto signer = KeyOf("signer");
    const auto signerAgain = KeyOf("signer");
    const auto recipient = KeyOf("recipient");
    const auto dsa = KeyOf("dsa");
    const auto dsaAgain = KeyOf("dsa");
    ASSERT_TRUE(signer && recipient && dsa);
    EXPECT_EQ(signer->GetAlgorithm(), PublicKey::RSA);
    EXPECT_EQ(dsa->GetAlgorithm(), PublicKey::DSA);

    EXPECT_TRUE(signer->IsEqual(signerAgain.get()));
    EXPECT_TRUE(dsa->IsEqual(dsaAgain.get()));
    EXPECT_FALSE(signer->IsEqual(recipient.get()));
    // Equality checks the algorithm too, in both directions, so an RSA key never equals a DSA key.
    EXPECT_FALSE(signer->IsEqual(dsa.get()));
    EXPECT_FALSE(dsa->IsEqual(signer.get()));
    EXPECT_FALSE(signer->IsEqual(nullptr));
}

// The numbers are stored byte-reversed, so that BigIntegerToByteBuffer gives the big-endian
// bytes back.
TEST_F(PublicKeyTest, NumbersGiveBackBigEndianBytes) {
    const auto key = KeyOf("signer");
    const auto* rsa = dynamic_cast<const Crypto::PublicKeyRSA*>(key.get());
    ASSERT_NE(rsa, nullptr);

    const qtest::X509Ptr cert = qtest::ParseDer(qtest::Pki("signer.der"));
    BIGNUM* n = nullptr;
    // The reference modulus comes from OpenSSL's own parse of the same certificate. BN_bn2bin
    // writes it big-endian with no leading zero, in BN_num_bytes bytes.
    ASSERT_EQ(EVP_PKEY_get_bn_param(X509_get0_pubkey(cert.get()), OSSL_PKEY_PARAM_RSA_N, &n), 1);
    Bytes modulus(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, modulus.data());
    BN_free(n);

    EXPECT_EQ(Certificate::BigIntegerToByteBuffer(rsa->modulus), modulus);
    EXPECT_EQ(Certificate::BigIntegerToByteBuffer(rsa->exponent), (Bytes{0x01, 0x00, 0x01}));

    const auto dss = KeyOf("dsa");
    const auto* dsa = dynamic_cast<const Crypto::PublicKeyDSS*>(dss.get());
    ASSERT_NE(dsa, nullptr);
    // Only nonzero is checked for the DSA numbers; their values are not compared.
    EXPECT_FALSE(dsa->p.isZero());
    EXPECT_FALSE(dsa->q.isZero());
    EXPECT_FALSE(dsa->g.isZero());
    EXPECT_FALSE(dsa->y.isZero());
}

TEST_F(PublicKeyTest, FactoryGivesNullWithoutUsableKey) {
    EXPECT_EQ(KeyOf(nullptr), nullptr);
    const Bytes junk = qtest::ToBytes("junk");
    // The certificate object is built from bytes that do not parse, so the factory finds no key in
    // it.
    Crypto::CertificateMac unparsed(junk.data(), junk.size(), Shared());
    EXPECT_EQ(KeyOf(&unparsed), nullptr);
    const Bytes ec = qtest::MakeEcCertificate();
    Crypto::CertificateMac ecCert(ec.data(), ec.size(), Shared());
    EXPECT_EQ(KeyOf(&ecCert), nullptr);
}

TEST_F(PublicKeyTest, KeyOfOtherAlgorithmStaysZero) {
    auto dsaCert = FromDer("dsa");
    // Building the RSA key directly on a DSA certificate leaves both numbers zero instead of
    // failing.
    Crypto::PublicKeyRSAMac rsa(dsaCert.get());
    EXPECT_TRUE(rsa.modulus.isZero());
    EXPECT_TRUE(rsa.exponent.isZero());

    const Bytes ec = qtest::MakeEcCertificate();
    Crypto::CertificateMac ecCert(ec.data(), ec.size(), Shared());
    // On an EC certificate the same constructor throws Crypto::Exception instead.
    EXPECT_THROW(Crypto::PublicKeyRSAMac{&ecCert}, Crypto::Exception);
}

}  // namespace
