/*
 * Checks what CertificateMac reads from a certificate: display names and printed DNs, serial
 * number, key usages, algorithm, thumbprint, subject key id and end of validity, compared with the
 * fixture's DER bytes or with OpenSSL. Certificates come either from DER bytes alone (FromDer, no
 * private key) or through a key store reference (Identity), and the tests cover failing input on
 * both routes: bytes that are no certificate, null or empty data, and an identity whose private
 * key the store lacks. The last tests fix what copying and assignment carry over: certificate,
 * bytes and references move, while validation results reset to the never-validated state.
 */
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <set>
#include <string>

#include "CertFixture.h"
#include "crypto/BigIntegerUtils.h"
#include "crypto/Exception.h"
#include "crypto/mac/CertificateMac.h"

namespace {

using Crypto::Certificate;
using Crypto::CertificateMac;
using Crypto::KeyUsage;
using qtest::Bytes;
using Usages = std::set<KeyUsage::Usages>;

// Printed DN of the intermediate, the issuer DN of most fixtures below.
const char kIntermediateDN[] = "CN=Quorvex Test Intermediate,O=Quorvex Test,C=SI";

struct ReadCase {
    const char* name;  // file of the authority
    std::string subject;
    std::string issuer;
    std::string subjectDN;
    std::string issuerDN;
    // Bytes as two-digit lower-case hex separated by spaces, as SerialNumToHex prints them, e.g.
    // "20 0a".
    std::string serialHex;
    Usages usages;
    // 0 for every fixture here except dsa, which gives 1.
    int algorithm;
};

using CertificateTest = qtest::CertTest;

class CertificateReadTest : public qtest::CertTest,
                            public ::testing::WithParamInterface<ReadCase> {};

TEST_P(CertificateReadTest, ReadsParsedCertificate) {
    const ReadCase& c = GetParam();
    auto cert = FromDer(c.name);
    EXPECT_EQ(cert->Subject(), c.subject);
    EXPECT_EQ(cert->Issuer(), c.issuer);
    EXPECT_EQ(cert->SubjectDN(), c.subjectDN);
    EXPECT_EQ(cert->IssuerDN(), c.issuerDN);
    EXPECT_EQ(Certificate::SerialNumToHex(cert->SerialNumber()), c.serialHex);
    // The sign is positive, so a serial read from a certificate never compares equal to a negative
    // BigInteger.
    EXPECT_EQ(cert->SerialNumber().getSign(), BigInteger::positive);
    // Any is always in the set, next to the usages named in the extension.
    EXPECT_EQ(cert->CertKeyUsage(), c.usages);
    EXPECT_EQ(cert->GetAlgorithm(), c.algorithm);
    EXPECT_FALSE(cert->HasPrivateKey());
    Bytes der;
    EXPECT_TRUE(cert->OutputDER(der));
    // OutputDER hands back exactly the bytes the certificate was built from.
    EXPECT_EQ(der, qtest::Pki(std::string(c.name) + ".der"));
}

INSTANTIATE_TEST_SUITE_P(
    Authority, CertificateReadTest,
    ::testing::Values(
        ReadCase{"signer", "Quorvex Signer", "Quorvex Test",
                 "CN=Quorvex Signer,O=Quorvex Test,C=SI", kIntermediateDN, "20 00",
                 Usages{KeyUsage::Any, KeyUsage::DigitalSignature, KeyUsage::NonRepudiation}, 0},
        ReadCase{"recipient", "Quorvex Recipient", "Quorvex Test",
                 "CN=Quorvex Recipient,O=Quorvex Test,C=SI", kIntermediateDN, "20 01",
                 Usages{KeyUsage::Any, KeyUsage::KeyEncipherment, KeyUsage::DataEncipherment}, 0},
        ReadCase{"user2", "Quorvex Second User", "Quorvex Test",
                 "CN=Quorvex Second User,O=Quorvex Test,C=SI", kIntermediateDN, "20 02",
                 Usages{KeyUsage::Any}, 0},
        ReadCase{"root", "Quorvex Test Root CA", "Quorvex Test",
                 "CN=Quorvex Test Root CA,O=Quorvex Test,C=SI",
                 "CN=Quorvex Test Root CA,O=Quorvex Test,C=SI", "10 00",
                 Usages{KeyUsage::Any, KeyUsage::KeyCertSign, KeyUsage::CRLSign}, 0},
        ReadCase{"dsa", "Quorvex DSA Signer", "Quorvex Test",
                 "CN=Quorvex DSA Signer,O=Quorvex Test,C=SI", kIntermediateDN, "20 06",
                 Usages{KeyUsage::Any, KeyUsage::DigitalSignature, KeyUsage::NonRepudiation}, 1},
        // The comma of the organisation is escaped.
        ReadCase{"acme", "Acme Signer", "Quorvex Test", "CN=Acme Signer,O=Acme\\, Inc.,C=SI",
                 kIntermediateDN, "20 09",
                 Usages{KeyUsage::Any, KeyUsage::DigitalSignature, KeyUsage::NonRepudiation}, 0},
        // The display name is the raw UTF-8; the DN escapes every byte above 0x7F.
        ReadCase{"ziga", "Žiga Čuk", "Quorvex Test",
                 "CN=\\C5\\BDiga \\C4\\8Cuk,O=Quorvex Test,C=SI", kIntermediateDN, "20 0a",
                 Usages{KeyUsage::Any, KeyUsage::DigitalSignature, KeyUsage::NonRepudiation}, 0},
        ReadCase{"multi", "Multi Value", "Quorvex Test",
                 "CN=Multi Value+UID=42,O=Quorvex Test,C=SI", kIntermediateDN, "20 0b",
                 Usages{KeyUsage::Any, KeyUsage::DigitalSignature, KeyUsage::NonRepudiation}, 0}),
    qtest::CaseName<ReadCase>);

TEST_F(CertificateTest, ThumbprintIsSha1OfDerAndIsLogged) {
    auto cert = FromDer("signer");
    ClearLog();
    const Bytes thumbprint = cert->Hash();
    EXPECT_EQ(thumbprint, qtest::Sha1(qtest::Pki("signer.der")));
    // The log line must hold the DER byte count and the thumbprint as ByteBufferToHex prints it,
    // word for word.
    const std::string line = "Hash: Hashing " + std::to_string(qtest::Pki("signer.der").size()) +
                             " bytes of DER result is " + Certificate::ByteBufferToHex(thumbprint) +
                             "\n";
    EXPECT_NE(Log().find(line), std::string::npos) << Log();
}

TEST_F(CertificateTest, SubjectKeyIdIsWhatIssuedCertificatesNameAsAuthorityKeyId) {
    auto intermediate = FromDer("intermediate");
    const qtest::X509Ptr signer = qtest::ParseDer(qtest::Pki("signer.der"));
    const ASN1_OCTET_STRING* aki = X509_get0_authority_key_id(signer.get());
    ASSERT_NE(aki, nullptr);
    // The intermediate's subject key id equals the authority key id in the certificate it issued,
    // which is how FindBySKI finds an issuer.
    EXPECT_EQ(intermediate->SKI(), Bytes(aki->data, aki->data + aki->length));
}

TEST_F(CertificateTest, NotAfterIsEndOfValidity) {
    EXPECT_EQ(FromDer("signer")->NotAfter(), 2335219200);   // 2044-01-01 00:00:00 UTC
    EXPECT_EQ(FromDer("expired")->NotAfter(), 1622505600);  // 2021-06-01 00:00:00 UTC
}

TEST_F(CertificateTest, OtherKeyTypeRaises) {
    const Bytes der = qtest::MakeEcCertificate();
    // Names still read from an EC certificate; only GetAlgorithm refuses the key type.
    CertificateMac cert(der.data(), der.size(), Shared());
    EXPECT_EQ(cert.Subject(), "EC Key");
    try {
        cert.GetAlgorithm();
        FAIL() << "no exception";
    } catch (const Crypto::Exception& e) {
        EXPECT_STREQ(e.what(), "Unknown key type !");
        EXPECT_EQ(e.Code(), 0);
    }
}

// A NUL byte inside a name must not shorten it into another name.
TEST_F(CertificateTest, DisplayNameKeepsEmbeddedNul) {
    // The explicit length 20 keeps the NUL and the bytes after it in the string.
    const std::string name("Quorvex Signer\0.evil", 20);
    const Bytes der = qtest::MakeEcCertificate(name);
    CertificateMac cert(der.data(), der.size(), Shared());
    EXPECT_EQ(cert.Subject(), name);
    EXPECT_NE(cert.Subject(), "Quorvex Signer");
}

// Bytes that are no certificate: a certificate that answers empty values.
TEST_F(CertificateTest, NonCertificateBytesGiveEmptyAnswers) {
    const Bytes junk = qtest::ToBytes("this is not a certificate");
    ClearLog();
    CertificateMac cert(junk.data(), junk.size(), Shared());
    // One failed parse writes both of these log lines.
    EXPECT_NE(Log().find("CertificateMac: Data Certificate parsing failed !\n"), std::string::npos);
    EXPECT_NE(Log().find("CertificateMac: Certificate parsing failed "), std::string::npos);

    EXPECT_EQ(cert.Subject(), "");
    EXPECT_EQ(cert.Issuer(), "");
    EXPECT_EQ(cert.SubjectDN(), "");
    EXPECT_EQ(cert.IssuerDN(), "");
    EXPECT_TRUE(cert.SerialNumber().isZero());
    EXPECT_FALSE(cert.HasPrivateKey());
    // The thumbprint hashes the raw input even when nothing could be parsed.
    EXPECT_EQ(cert.Hash(), qtest::Sha1(junk));
    EXPECT_TRUE(cert.SKI().empty());
    EXPECT_EQ(cert.NotAfter(), 0);
    // With no parsed extension the usage set falls back to {Any}.
    EXPECT_EQ(cert.CertKeyUsage(), Usages{KeyUsage::Any});
    Bytes der;
    EXPECT_TRUE(cert.OutputDER(der));
    EXPECT_EQ(der, junk);
    Bytes crl{1, 2};
    // OutputCRL fails and leaves the output buffer untouched.
    EXPECT_FALSE(cert.OutputCRL(crl));
    EXPECT_EQ(crl, (Bytes{1, 2}));
    EXPECT_EQ(cert.GetX509(), nullptr);
    // When parsing fails, the byte constructor keeps no key store, unlike the reference
    // constructor further down.
    EXPECT_EQ(cert.GetKeyStore(), nullptr);
    try {
        cert.GetAlgorithm();
        FAIL() << "no exception";
    } catch (const Crypto::Exception& e) {
        EXPECT_STREQ(e.what(), "No public key found in certificate!");
    }
}

TEST_F(CertificateTest, EmptyAndNullInputsGiveEmptyCertificates) {
    CertificateMac nullBytes(nullptr, 100, Shared());
    // Null data with a nonzero length gives an empty thumbprint, not a hash of anything.
    EXPECT_TRUE(nullBytes.Hash().empty());
    CertificateMac nullRef(Crypto::KeyStoreCertificateRef{nullptr, qtest::Pki("signer.der")});
    // A reference without a key store is not parsed, even with valid DER.
    EXPECT_EQ(nullRef.Subject(), "");
    EXPECT_EQ(nullRef.GetKeyStore(), nullptr);
    CertificateMac emptyRef(Crypto::KeyStoreCertificateRef{Shared(), {}});
    // Empty bytes give an empty thumbprint rather than the SHA-1 of nothing.
    EXPECT_TRUE(emptyRef.Hash().empty());
}

TEST_F(CertificateTest, KeyStoreReferenceWithJunkKeepsReferenceButNoParsedCopy) {
    ClearLog();
    CertificateMac cert(Crypto::KeyStoreCertificateRef{Shared(), qtest::ToBytes("junk")});
    EXPECT_NE(Log().find("CertificateMac: CertRef Certificate parsing failed!\n"),
              std::string::npos);
    // The key store reference stays although the bytes did not parse.
    EXPECT_NE(cert.GetKeyStore(), nullptr);
    EXPECT_EQ(cert.Subject(), "");
    EXPECT_EQ(cert.Hash(), qtest::Sha1(qtest::ToBytes("junk")));
}

// An identity is taken only when the key store really holds the private key.
TEST_F(CertificateTest, IdentityNeedsPrivateKeyInStore) {
    // Only the plain certificate is in the store, so the identity reference finds no private key
    // and takes nothing, not even the name.
    Put("other", "signer.der");
    CertificateMac withoutKey(Crypto::KeyStoreIdentityRef{Shared(), qtest::Pki("signer.der")});
    EXPECT_FALSE(withoutKey.HasPrivateKey());
    EXPECT_EQ(withoutKey.Subject(), "");

    auto identity = Identity("signer");
    EXPECT_TRUE(identity->HasPrivateKey());
    EXPECT_EQ(identity->Subject(), "Quorvex Signer");

    EXPECT_FALSE(FromDer("signer")->HasPrivateKey());
}

TEST_F(CertificateTest, NeverValidatedStatusIsXXXX) {
    auto cert = FromDer("signer");
    std::string status = "garbage";
    // FormatStatus replaces the string's contents rather than appending to it.
    cert->FormatStatus(status);
    EXPECT_EQ(status, "XXXX");
    EXPECT_EQ(cert->Status(), "XXXX");
    EXPECT_EQ(cert->Error(), 0);
    EXPECT_EQ(cert->TimeValidity(), Crypto::Unknown);
}

TEST_F(CertificateTest, VerifyHashWithoutKeyStoreReferenceIsUnknown) {
    CertificateMac cert(Crypto::KeyStoreCertificateRef{});
    ClearLog();
    Bytes signature(256, 1);
    EXPECT_EQ(cert.VerifyHash(nullptr, &signature), Crypto::Unknown);
    EXPECT_NE(Log().find("VerifyHash: Failed because empty objects !\n"), std::string::npos);
}

// Copies take certificate, bytes and references and start unvalidated.
TEST_F(CertificateTest, CopyKeepsIdentityAndStartsUnvalidated) {
    Put("root", "root.der");
    Put("other", "intermediate.der");
    auto identity = Identity("signer");
    // With root and intermediate present, validation gives "11XX", a state the copy must not
    // inherit.
    identity->Validate(false);
    ASSERT_EQ(identity->Status(), "11XX");

    CertificateMac copy(*identity);
    EXPECT_TRUE(copy.HasPrivateKey());
    EXPECT_EQ(copy.Subject(), "Quorvex Signer");
    // The copy holds its own X509 object, not the source's.
    EXPECT_NE(copy.GetX509(), identity->GetX509());
    EXPECT_EQ(copy.Status(), "XXXX");
    EXPECT_EQ(copy.Error(), 0);
    EXPECT_EQ(copy.ChainValidity(), Crypto::Unknown);
}

TEST_F(CertificateTest, AssignmentTakesEverythingOfTheSource) {
    Put("root", "root.der");
    Put("other", "intermediate.der");
    auto identity = Identity("signer");
    identity->Validate(false);
    auto plain = FromDer("recipient");

    // Through the base interface, as callers hold certificates.
    Certificate& target = *identity;
    // Assignment through the base reference still replaces the derived state: name, private key,
    // status and error.
    target = *plain;
    EXPECT_EQ(identity->Subject(), "Quorvex Recipient");
    // The signer's key must not stay with the recipient's certificate.
    EXPECT_FALSE(identity->HasPrivateKey());
    EXPECT_EQ(identity->Status(), "XXXX");
    EXPECT_EQ(identity->Error(), 0);

    CertificateMac& self = *plain;
    *plain = self;
    EXPECT_EQ(plain->Subject(), "Quorvex Recipient");
    EXPECT_NE(plain->GetX509(), nullptr);
}

}  // namespace
