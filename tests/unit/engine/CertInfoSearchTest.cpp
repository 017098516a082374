// Certificate entries from real certificates of the test authority, and entries used as
// preselections: the store finds a certificate through QvexCertInfo as the chooser will.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>

#include "crypto/CertFixture.h"
#include "crypto/CertStore.h"
#include "crypto/mac/CertStoreMac.h"
#include "engine/QvexCertInfo.h"

namespace {

using qtest::Bytes;
using std::string;

// Loads three PEM certificates into the personal store before each test, so every search below has
// the same candidates.
class CertInfoSearchTest : public qtest::CertTest {
protected:
    void SetUp() override {
        CertTest::SetUp();
        for (const char* name : {"signer", "recipient", "ziga"})
            Put("personal", string(name) + ".pem");
    }
};

// Each case pairs a fixture certificate with the fields its entry must hold; one subject is a
// non-ASCII UTF-8 name, escaped as bytes in the DN.
TEST_F(CertInfoSearchTest, EntryOfAnAuthorityCertificate) {
    const struct {
        const char* name;
        const char* subject;
        const char* subjectDN;
        const char* serial;
    } cases[] = {
        {"signer", "Quorvex Signer", "CN=Quorvex Signer,O=Quorvex Test,C=SI", "20 00"},
        {"ziga",
         "\xC5\xBDiga \xC4\x8C"
         "uk",
         "CN=\\C5\\BDiga \\C4\\8Cuk,O=Quorvex Test,C=SI", "20 0a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto certificate = FromDer(c.name);
        _QUORVEX_CERT_INFO entry;
        // Chain validation is skipped here, which is why the status below reads "XXXX".
        QvexCertInfo::PopulateCertInfo(certificate.get(), entry, QVEX_OPTION_IGNORE_CHAIN_VALIDITY);
        // The hash is the SHA-1 of the certificate's DER file, so the first 20 bytes of certHash
        // are compared.
        EXPECT_EQ(Bytes(entry.certHash, entry.certHash + 20),
                  qtest::Sha1(qtest::Pki(string(c.name) + ".der")));
        EXPECT_EQ(QvexCertInfo::FieldToString(entry.subject), c.subject);
        EXPECT_EQ(QvexCertInfo::FieldToString(entry.issuer), "Quorvex Test");
        EXPECT_EQ(QvexCertInfo::FieldToString(entry.subjectDN), c.subjectDN);
        EXPECT_EQ(QvexCertInfo::FieldToString(entry.serialNumber), c.serial);
        EXPECT_EQ(QvexCertInfo::FieldToString(entry.status), "XXXX") << "not validated";
        EXPECT_EQ(entry.error, 0);
    }
}

TEST_F(CertInfoSearchTest, PreselectionFindsTheCertificateByWhatTheEntryHolds) {
    auto signer = FromDer("signer");
    _QUORVEX_CERT_INFO signerEntry;
    // Gives the signer's entry, whose hash the thumbprint cases copy.
    QvexCertInfo::PopulateCertInfo(signer.get(), signerEntry, 0);

    const struct {
        const char* what;
        bool hash;  // the signer's thumbprint
        const char* subject;
        const char* issuer;
        const char* serial;
        const char* found;  // subject of the certificate found, "" for none
    } cases[] = {
        {"thumbprint alone", true, "", "", "", "Quorvex Signer"},
        {"thumbprint wins over other names", true, "Quorvex Recipient", "", "", "Quorvex Signer"},
        {"issuer and serial", false, "", "Quorvex Test", "20 01", "Quorvex Recipient"},
        {"subject display name", false, "Quorvex Recipient", "", "", "Quorvex Recipient"},
        {"subject DN", false, "C=SI;O=Quorvex Test;CN=Quorvex Signer", "", "", "Quorvex Signer"},
        {"a non-ASCII display name", false,
         "\xC5\xBDiga \xC4\x8C"
         "uk",
         "", "",
         "\xC5\xBDiga \xC4\x8C"
         "uk"},
        {"a name of nobody", false, "Quorvex Nobody", "", "", ""},
        {"nothing to search by", false, "", "", "", ""},
    };
    auto store = std::make_unique<Crypto::CertStoreMac>(Shared());
    ASSERT_TRUE(store->Open(Crypto::CertStore::Personal));
    for (const auto& c : cases) {
        // Value-initialised, so nothing from the previous case carries over.
        _QUORVEX_CERT_INFO entry{};
        if (c.hash) memcpy(entry.certHash, signerEntry.certHash, sizeof(entry.certHash));
        // The subject field takes a display name or a DN; the DN case lists its parts in reverse
        // order, separated by semicolons.
        QvexCertInfo::StringToField(c.subject, entry.subject);
        QvexCertInfo::StringToField(c.issuer, entry.issuer);
        QvexCertInfo::StringToField(c.serial, entry.serialNumber);

        QvexCertInfo source(entry);
        Crypto::CertInfo criteria;
        criteria.Adopt(&source);
        // The store is searched as the chooser searches it: through a CertInfo adopted from a
        // QvexCertInfo.
        Crypto::Certificate* found = store->FindByCertInfo(&criteria);
        // The certificate found is compared by subject, with "" when nothing is found.
        EXPECT_EQ(found ? found->Subject() : "", c.found) << c.what;
    }
}

}  // namespace
