// NSS trust flags as the NSS source reads them: which certificate of a database is a trust
// anchor, which is distrusted, which only a further certificate. One database made by
// scripts/nss-trust from the table below (softokn takes one configuration per process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TokenFixture.h"
#include "platform/keystore/NssSource.h"
#include "platform/keystore/OpenSslSupport.h"

namespace qtest {
namespace {

using namespace Platform;

struct FlagCase {
    const char* certificate;  // of the test authority
    const char* flags;        // certutil -t: SSL, S/MIME, code signing
    bool held;                // false: only the trust object is in the database
    const char* expected;     // "anchor", "distrusted" or "intermediate" (only listed)
};

const FlagCase kFlagCases[] = {
    {"root", "C,C,", true, "anchor"},
    {"intermediate", ",C,", true, "anchor"},
    {"impostor-intermediate", ",,C", true, "anchor"},
    {"tsa", "CT,C,C", true, "anchor"},
    // Trusted for one purpose, distrusted for the others: trusted.
    {"recipient", "p,C,", true, "anchor"},
    {"signer", "p,p,p", true, "distrusted"},
    {"acme", "p,p,p", false, "distrusted"},
    // Distrusted for one purpose only.
    {"user2", "p,,", true, "intermediate"},
    // A valid CA, not a trusted one.
    {"expired", "c,c,c", true, "intermediate"},
    // A trusted peer is no CA.
    {"notyet", "P,P,P", true, "intermediate"},
    // A CA trusted for client authentication only.
    {"dsa", "T,,", true, "intermediate"},
    {"revoked", ",,", true, "intermediate"},
};

class NssTrustTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* source = std::getenv("QUORVEX_SOURCE_DIR");
        ASSERT_TRUE(source && !PkiDir().empty()) << "run through ctest";
        std::string command =
            std::string(source) + "/scripts/nss-trust " + Folder() / "db" + " " + PkiDir();
        for (const FlagCase& row : kFlagCases) {
            command +=
                std::string(" '") + row.certificate + ":" + row.flags + (row.held ? "'" : ":gone'");
        }
        ASSERT_EQ(0, std::system((command + " >/dev/null").c_str())) << command;
        std::ofstream(Folder() / "nss-databases") << Folder() / "db"
                                                  << "\n";
    }

    static TempDir& Folder() {
        static TempDir folder;
        return folder;
    }
};

TEST_F(NssTrustTest, FlagsMakeAnchorsAndDistrust) {
    std::unique_ptr<KeySource> source = CreateNssSource(Folder().path());
    SourceTrust trust;
    source->ListTrust(trust);
    std::vector<Bytes> listed;
    source->ListCertificates(listed);
    for (const FlagCase& row : kFlagCases) {
        SCOPED_TRACE(std::string(row.certificate) + " " + row.flags);
        const Bytes der = Pki(std::string(row.certificate) + ".der");
        KeyStoreOpenSsl::X509Ptr certificate = KeyStoreOpenSsl::ParseCertificate(der);
        ASSERT_TRUE(certificate);
        const IssuerSerial name = KeyStoreOpenSsl::IssuerSerialOf(certificate.get());
        const bool anchor = std::count(trust.anchors.begin(), trust.anchors.end(), der) != 0;
        const bool distrusted = std::any_of(
            trust.distrusted.begin(), trust.distrusted.end(), [&](const IssuerSerial& entry) {
                return entry.issuer == name.issuer && entry.serial == name.serial;
            });
        const std::string found = anchor       ? (distrusted ? "both" : "anchor")
                                  : distrusted ? "distrusted"
                                               : "intermediate";
        EXPECT_EQ(row.expected, found);
        EXPECT_EQ(row.held, std::count(listed.begin(), listed.end(), der) == 1);
    }
    EXPECT_EQ(5u, trust.anchors.size());
    EXPECT_EQ(2u, trust.distrusted.size());
}

}  // namespace
}  // namespace qtest
