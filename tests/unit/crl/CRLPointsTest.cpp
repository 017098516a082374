// Revocation checks against real servers: run by tests/crl/crl_servers.py, which starts them
// and issues the certificates naming them into $QUORVEX_CRL_POINTS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "crypto/CRLSource.h"
#include "crypto/CertFixture.h"
#include "crypto/mac/CRLDownloaderMac.h"
#include "dialogs/CRLDownloadSource.h"
#include "support/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using Crypto::CertificateMac;
using Crypto::CRLSource;

// Empty when QUORVEX_CRL_POINTS is unset; SetUp turns that into a failure, and ReadPoints then
// looks for a relative "crl-points.txt" and yields no cases if it is absent.
fs::path PointsDir() {
    const char* dir = getenv("QUORVEX_CRL_POINTS");
    return dir ? fs::path(dir) : fs::path();
}

qtest::Bytes Point(const std::string& name) { return qtest::ReadBytes(PointsDir() / name); }

struct PointCase {
    std::string name;
    char expected;  // revocation status character
};

// Each entry is a name followed by one status character, separated by whitespace; a line such as
// "http-revoked 0" becomes {"http-revoked", '0'}, and reading stops at the first entry that does
// not parse.
std::vector<PointCase> ReadPoints() {
    std::vector<PointCase> cases;
    std::ifstream in(PointsDir() / "crl-points.txt");
    std::string name;
    char expected = 0;
    while (in >> name >> expected) {
        // Those that take a time-out or a cancel have tests of their own.
        if (name.rfind("slow-", 0) != 0) cases.push_back({name, expected});
    }
    return cases;
}

// A key store that trusts the root and knows the CRL test authority, the log and the dialog
// log in the temporary folder, and the plug-in's CRL source over the headless window layer.
class CRLPointsTest : public qtest::CertTest {
protected:
    void SetUp() override {
        CertTest::SetUp();
        // A fatal failure in SetUp keeps gtest from running the test body, so no check runs
        // without the server files.
        ASSERT_FALSE(PointsDir().empty()) << "run through tests/crl/crl_servers.py";
        Put("root", "root.der");
        Write("other", "crl-ca.der", Point("crl-ca.der"));
        Write("", "settings", Point("settings"));
        // Stays installed for every check in the test until TearDown installs nullptr.
        CRLSource::Install(std::make_shared<CRLDownloadSource>());
    }

    void TearDown() override {
        // Runs before CertTest::TearDown, the reverse of the order SetUp used.
        CRLSource::Install(nullptr);
        CertTest::TearDown();
    }

    std::unique_ptr<CertificateMac> Leaf(const std::string& name) const {
        const qtest::Bytes der = Point(name + ".der");
        return std::make_unique<CertificateMac>(der.data(), der.size(), Shared());
    }

    // The certificate is destroyed when this returns, so only its status string, such as "11X0",
    // outlives the check.
    std::string Checked(const std::string& name) const {
        const std::unique_ptr<CertificateMac> cert = Leaf(name);
        cert->Validate(true);
        return cert->Status();
    }

    // False both when the "crls" folder is missing and when it exists but is empty.
    bool Cached() const { return fs::exists(Dir() / "crls") && !fs::is_empty(Dir() / "crls"); }

    std::string DialogLog() const {
        std::ifstream in(folder_.path() / "dialogs.log");
        // Returns "" when no dialog log was written.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Being a member, it is set when the fixture is constructed and so already holds in SetUp;
    // tests that need other values put their own ScopedEnv on top of it.
    qtest::ScopedEnv env_{{{"QUORVEX_PROGRESS", "finish"}, {"QUORVEX_KEYSTORE", Dir().string()}}};
};

class RevocationTable : public CRLPointsTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(RevocationTable, GivesTheStatusOfTheCrlOfItsLocations) {
    // Only the last character varies: an expected '0' must give "11X0". The cache check relies on
    // 'X' meaning that no CRL was found.
    EXPECT_EQ(Checked(GetParam().name), std::string("11X") + GetParam().expected) << Log();
    // Only a CRL of the issuer is cached, and only when one was found.
    EXPECT_EQ(Cached(), GetParam().expected != 'X') << Log();
}

// gtest accepts only letters, digits and underscores in names, so every other character becomes
// '_', for example "http-404-then-revoked" becomes "http_404_then_revoked"; two names that map to
// the same result would clash.
INSTANTIATE_TEST_SUITE_P(Certificates, RevocationTable, ::testing::ValuesIn(ReadPoints()),
                         [](const ::testing::TestParamInfo<PointCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
// Tells gtest not to report RevocationTable as an error when it ends up with no instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RevocationTable);

struct OrderCase {
    const char* name;
    std::vector<std::string> logged;  // in this order
    // None of these may appear anywhere in the log.
    std::vector<std::string> absent;
};

class LocationOrder : public CRLPointsTest, public ::testing::WithParamInterface<OrderCase> {};

// Each expected line is searched from the position where the previous one was found, so the lines
// must appear in the listed order; a missing line ends the test there.
TEST_P(LocationOrder, TriesLocationsInOrderUntilOneDelivers) {
    Checked(GetParam().name);
    const std::string log = Log();
    std::size_t at = 0;
    for (const std::string& line : GetParam().logged) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
    // Unlike the ordered lines, absent lines are checked against the whole log.
    for (const std::string& line : GetParam().absent)
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
}

// Each name is a point certificate; "no-points" expects no ordered lines and no line containing
// "Downloading" at all.
INSTANTIATE_TEST_SUITE_P(
    Certificates, LocationOrder,
    ::testing::Values(OrderCase{"ldap-then-http-revoked",
                                {"Downloading nonLDAP CRL from http://", "Downloaded CRL ok"},
                                {"Downloading LDAP CRL"}},
                      OrderCase{"http-fails-then-ldap-revoked",
                                {"Downloading nonLDAP CRL from http://127.0.0.1:", "/page.html",
                                 "Downloading LDAP CRL ldap://", "Downloaded CRL ok"},
                                {}},
                      OrderCase{"http-404-then-revoked",
                                {"status/404/empty.crl", "with status 404", "/ca.crl",
                                 "Downloaded CRL ok"},
                                {}},
                      OrderCase{"other-ca-then-revoked",
                                {"/intermediate.crl", "is not a valid CRL of the issuer", "/ca.crl",
                                 "Downloaded CRL ok"},
                                {}},
                      OrderCase{"http-pem-crlf-revoked",
                                {"Downloaded PEM CRL using HTTP, FTP of FILE protocol, decoding...",
                                 "Downloaded CRL ok"},
                                {}},
                      OrderCase{"no-points", {}, {"Downloading"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The first check leaves a CRL in the cache, and ClearLog makes the second check's log show only
// its own steps, which must find the cache and download nothing.
TEST_F(CRLPointsTest, UsesACurrentCachedCrlWithoutDownloading) {
    ASSERT_EQ(Checked("http-revoked"), "11X0") << Log();
    ClearLog();
    EXPECT_EQ(Checked("ldap-base-good"), "11X1") << Log();
    EXPECT_NE(Log().find("The CRL was found in cache!"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Downloading"), std::string::npos) << Log();
}

// A stale.crl file is placed in the cache first; the check must download anyway and remove that
// file, and the fresh CRL must then serve the next check from the cache.
TEST_F(CRLPointsTest, ReplacesAnExpiredCachedCrl) {
    Write("crls", "stale.crl", Point("stale.crl"));
    ASSERT_EQ(Checked("http-good"), "11X1") << Log();
    EXPECT_NE(Log().find("Downloading nonLDAP CRL"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(Dir() / "crls" / "stale.crl"));
    ClearLog();
    EXPECT_EQ(Checked("ldap-base-good"), "11X1") << Log();
    EXPECT_NE(Log().find("The CRL was found in cache!"), std::string::npos) << Log();
}

TEST_F(CRLPointsTest, TheProgressWindowShowsItsMessagesAndFinishes) {
    qtest::ScopedEnv log({{"QUORVEX_DIALOG_LOG", (folder_.path() / "dialogs.log").string()}});
    ASSERT_EQ(Checked("http-revoked"), "11X0") << Log();
    // A plain substring search is used, so the JSON must match exactly, field order and spacing
    // included.
    EXPECT_NE(DialogLog().find("{\"dialog\":\"CRLProgressDialog\",\"language\":0,\"title\":501,"
                               "\"label\":502,\"button\":169,\"outcome\":\"finished\"}"),
              std::string::npos)
        << DialogLog();
}

// The worker of a cancelled download still runs while the certificate, the check and the
// validation's stores are gone; the sanitizer build proves it uses none of them.
TEST_F(CRLPointsTest, CancelLeavesRevocationUnknownAndTheWorkerSafe) {
    // Overrides the fixture's QUORVEX_PROGRESS for this test only and also logs the dialog, so the
    // cancelled outcome can be checked.
    qtest::ScopedEnv env({{"QUORVEX_PROGRESS", "cancel:200"},
                          {"QUORVEX_DIALOG_LOG", (folder_.path() / "dialogs.log").string()}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Checked("slow-only"), "11XX") << Log();
    // The check must come back within 30 seconds even though the only location is slow.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NE(DialogLog().find("\"outcome\":\"cancelled\""), std::string::npos) << DialogLog();
    EXPECT_NE(Log().find("The CRL download was cancelled"), std::string::npos) << Log();
    EXPECT_NE(Log().find("CRL Download was NOT SUCCESSFULL !"), std::string::npos) << Log();
    // Gives the still-running worker time to go on after the certificate and the check are
    // destroyed, before the source is replaced.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Joins the interrupted worker.
    CRLSource::Install(nullptr);
}

TEST_F(CRLPointsTest, ALocationThatNeverEndsTimesOut) {
    // With QUORVEX_NET_TIMEOUT set and progress finishing normally, the slow location must end
    // with a time-out message and the same unknown status as a cancel.
    qtest::ScopedEnv env({{"QUORVEX_NET_TIMEOUT", "1"}, {"QUORVEX_PROGRESS", "finish"}});
    EXPECT_EQ(Checked("slow-only"), "11XX") << Log();
    EXPECT_NE(Log().find("took too long"), std::string::npos) << Log();
}

TEST_F(CRLPointsTest, StatusTellsWhyThereIsNoLocation) {
    // Calls the downloader directly, without the installed CRL source; the status records why no
    // location was tried, and only kStarted counts as success.
    for (const auto& [name, status] : std::vector<std::pair<std::string, int32_t>>{
             {"no-points", Crypto::CRLStatusItem::kNoDistributionPoints},
             {"no-uri", Crypto::CRLStatusItem::kNoURI},
             {"http-good", Crypto::CRLStatusItem::kStarted}}) {
        const std::unique_ptr<CertificateMac> cert = Leaf(name);
        Crypto::CRLDownloaderMac downloader(cert.get(), Crypto::CRLSettings(), nullptr);
        const Crypto::CRLStatusItem item = downloader.Download();
        EXPECT_EQ(item.status, status) << name;
        EXPECT_EQ(item.success, status == Crypto::CRLStatusItem::kStarted) << name;
    }
}

// With only skippedDirectory set, the LDAP location is still used and reports a URL with that
// prefix; once the certificate's own issuer is also given as skippedIssuer, the download fails
// with no LDAP attempt in the log.
TEST_F(CRLPointsTest, NeverContactsTheSkippedDirectoryOfItsAuthority) {
    const std::unique_ptr<CertificateMac> cert = Leaf("ldap-base-revoked");
    Crypto::CRLSettings settings;
    const std::string url = "ldap://127.0.0.1:";
    settings.skippedDirectory = url;
    // Another authority's directory is contacted.
    Crypto::CRLDownloaderMac other(cert.get(), settings, nullptr);
    const Crypto::CRLStatusItem got = other.Download();
    EXPECT_TRUE(got.success);
    // compare at offset 0 over url.size() characters equal to 0 is a prefix test.
    EXPECT_EQ(got.ldapURL.compare(0, url.size(), url), 0) << got.ldapURL;
    settings.skippedIssuer = cert->Issuer();
    // Clearing the log first means the search below sees only the second download.
    ClearLog();
    Crypto::CRLDownloaderMac skipped(cert.get(), settings, nullptr);
    EXPECT_FALSE(skipped.Download().success);
    EXPECT_EQ(Log().find("Downloading LDAP CRL"), std::string::npos) << Log();
}

}  // namespace
