/*
 * Tests how CRL distribution-point URLs are ordered, how a downloaded PEM or DER CRL is decoded
 * and buffered, and how a download over a URLStream is judged finished. It also tests how CRL
 * settings combine defaults, a settings file and the environment. SortURLVector and CompareURLs
 * are checked through tables of URL lists, and DecodePEM and Downloader::CopyToBuffer must both
 * yield the DER of the same test CRL. ScriptedStream replays fixed read results, so that
 * DownloadFile's end-of-stream and response-code rules can be driven without a network.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "CertFixture.h"
#include "crypto/CRLDownloader.h"
#include "crypto/mac/CRLSettings.h"
#include "crypto/mac/Downloader.h"
#include "platform/Settings.h"
#include "support/ScopedEnv.h"
#include "support/URLStream.h"

namespace {

using Crypto::CRLDownloader;
using Strings = std::vector<std::string>;

struct SortCase {
    const char* name;
    Strings found;
    Strings tried;
};

class SortURLVectorTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortURLVectorTest, TriesTheLastFoundFirstAndLdapLast) {
    Strings urls = GetParam().found;
    CRLDownloader::SortURLVector(urls);
    EXPECT_EQ(urls, GetParam().tried);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SortURLVectorTest,
    ::testing::Values(
        SortCase{"HttpLdapHttp",
                 {"http://a", "ldap://l", "http://b"},
                 {"http://b", "http://a", "ldap://l"}},
        SortCase{"LdapBeforeHttp", {"ldap://l", "http://a"}, {"http://a", "ldap://l"}},
        SortCase{"SeveralLdapKeepTheirOrder",
                 {"LDAP://l1", "ftp://f", "ldap://l2", "file:///c", "https://h"},
                 {"https://h", "file:///c", "ftp://f", "LDAP://l1", "ldap://l2"}},
        SortCase{
            "OnlyHttp", {"http://1", "http://2", "http://3"}, {"http://3", "http://2", "http://1"}},
        SortCase{"LdapsIsNoLdapUrl", {"ldaps://s", "ldap://l"}, {"ldaps://s", "ldap://l"}},
        SortCase{"Empty", {}, {}}),
    qtest::CaseName<SortCase>);

// The comparison is true only for a non-LDAP URL against an LDAP one, so two URLs of the same kind
// never order each other.
TEST(CompareURLs, PutsOnlyNonLdapBeforeLdap) {
    EXPECT_TRUE(CRLDownloader::CompareURLs("http://a", "ldap://b"));
    EXPECT_FALSE(CRLDownloader::CompareURLs("ldap://b", "http://a"));
    EXPECT_FALSE(CRLDownloader::CompareURLs("http://a", "ftp://b"));
    EXPECT_FALSE(CRLDownloader::CompareURLs("ldap://a", "LdAp://b"));
}

std::string Text(const qtest::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The search resumes past the inserted text, so replacing "\n" by "\r\n" does not find the new
// line feed again.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct PemCase {
    const char* name;
    std::string bytes;
    bool decodes;
};

// Every case that decodes must give exactly the DER of intermediate.crl, even with CRLF line ends,
// text around the block or no final line feed. A block cut in half, or a BEGIN line over text that
// is not base64, must fail.
std::vector<PemCase> PemCases() {
    const std::string pem = Text(qtest::Pki("intermediate.crl.pem"));
    return {
        {"LineFeeds", pem, true},
        {"CarriageReturnLineFeeds", Replace(pem, "\n", "\r\n"), true},
        {"TextAround", "Here is the list:\r\n" + pem + "\r\n-- the end\r\n", true},
        {"NoFinalLineFeed", pem.substr(0, pem.size() - 1), true},
        {"CutShort", pem.substr(0, pem.size() / 2), false},
        {"HtmlPage", "<html>-----BEGIN X509 CRL-----\nnot base64!\n</html>", false},
    };
}

class DecodePEMTest : public ::testing::TestWithParam<PemCase> {};

TEST_P(DecodePEMTest, GivesTheDerOfTheBlock) {
    const std::string& bytes = GetParam().bytes;
    std::vector<unsigned char> der;
    const bool decoded = CRLDownloader::DecodePEM(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), der);
    EXPECT_EQ(decoded, GetParam().decodes);
    // A failed decode must leave der empty.
    EXPECT_EQ(der, decoded ? qtest::Pki("intermediate.crl") : qtest::Bytes());
}

INSTANTIATE_TEST_SUITE_P(Blocks, DecodePEMTest, ::testing::ValuesIn(PemCases()),
                         qtest::CaseName<PemCase>);

// The buffer gets the DER of a PEM download, and any other download as it came.
TEST(DownloaderCopy, DecodesPemAndLeavesOtherBytes) {
    const qtest::Bytes pem = qtest::Pki("intermediate.crl.pem");
    const qtest::Bytes der = qtest::Pki("intermediate.crl");
    // Each body arrives in two halves, to show that chunks are joined. With decoding on, a PEM
    // body becomes its DER and a DER body stays as it is; with decoding off, the raw body is
    // copied. CopyToBuffer returns the number of bytes written, and 0 for a null buffer.
    for (const qtest::Bytes& body : {pem, der}) {
        Downloader downloader;
        const std::size_t half = body.size() / 2;
        downloader.DownloadFunc(body.data(), half);
        downloader.DownloadFunc(body.data() + half, body.size() - half);
        ASSERT_EQ(downloader.Total(), body.size());
        std::vector<unsigned char> buffer(downloader.Total());
        buffer.resize(downloader.CopyToBuffer(buffer.data(), true));
        EXPECT_EQ(buffer, der);
        buffer.assign(downloader.Total(), 0);
        EXPECT_EQ(downloader.CopyToBuffer(buffer.data(), false), body.size());
        EXPECT_EQ(buffer, body);
        EXPECT_EQ(downloader.CopyToBuffer(nullptr, true), 0u);
        downloader.ClearDownload();
        EXPECT_EQ(downloader.Total(), 0u);
    }
}

// A stream that answers with the reads it is given, then -2; its response code is fixed.
class ScriptedStream : public URLStream {
public:
    ScriptedStream(std::vector<std::string> reads, long code)
        : reads_(std::move(reads)), code_(code) {}
    long read(unsigned char* buffer, unsigned long length) override {
        if (next_ == reads_.size()) return -2;
        const std::string& step = reads_[next_++];
        // These three texts are returned as codes instead of data. In the cases below, 0 means
        // nothing yet, -1 the end and -2 a failure.
        if (step == "0" || step == "-1" || step == "-2") return std::stol(step);
        // A step longer than length is cut to length, and the rest of it is dropped.
        const std::size_t count = std::min<std::size_t>(step.size(), length);
        std::copy(step.begin(), step.begin() + count, buffer);
        return static_cast<long>(count);
    }
    long ResponseCode() const override { return code_; }

private:
    std::vector<std::string> reads_;
    std::size_t next_ = 0;
    long code_;
};

// done is DownloadFile's expected answer, and bytes is all the data read, which the downloader
// keeps even when the download fails.
struct StreamCase {
    const char* name;
    std::string url;
    std::vector<std::string> reads;
    long code;
    bool done;
    std::string bytes;
};

class DownloadFileTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DownloadFileTest, KeepsEveryByteAndJudgesTheEnd) {
    ScriptedStream stream(GetParam().reads, GetParam().code);
    Downloader downloader(&stream);
    EXPECT_EQ(downloader.DownloadFile(GetParam().url), GetParam().done);
    std::vector<unsigned char> buffer(downloader.Total());
    buffer.resize(downloader.CopyToBuffer(buffer.data(), false));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), GetParam().bytes);
}

// A -1 after data finishes an ftp or file download whatever the code, but -1 with no data fails.
// For http and https, matched without regard to case, the code must be 200, so 404, 500 and 302
// fail. Reads of 0 between data are skipped.
INSTANTIATE_TEST_SUITE_P(
    Reads, DownloadFileTest,
    ::testing::Values(
        StreamCase{"NothingYetThenData",
                   "ftp://h/c",
                   {"0", "ab", "0", "0", "cd", "-1"},
                   226,
                   true,
                   "abcd"},
        StreamCase{"EndWithoutData", "file:///c", {"-1"}, 0, false, ""},
        StreamCase{"FailureAfterData", "ftp://h/c", {"ab", "-2"}, 0, false, "ab"},
        StreamCase{"HttpSuccess", "http://h/c", {"crl", "-1"}, 200, true, "crl"},
        StreamCase{"HttpErrorPage", "HTTP://h/c", {"crl", "-1"}, 404, false, "crl"},
        StreamCase{"HttpsServerError", "https://h/c", {"oops", "-1"}, 500, false, "oops"},
        StreamCase{"HttpRedirectNotFollowed", "http://h/c", {"moved", "-1"}, 302, false, "moved"}),
    qtest::CaseName<StreamCase>);

TEST(DownloadFileTimeout, GivesUpOnAStreamThatNeverEnds) {
    // Every read answers 0, so the download can only end by the 50 ms timeout or by running out of
    // the 100000 scripted reads; either way it must report failure.
    std::vector<std::string> reads(100000, "0");
    ScriptedStream stream(reads, 0);
    Downloader downloader(&stream);
    downloader.SetTimeout(std::chrono::milliseconds(50));
    EXPECT_FALSE(downloader.DownloadFile("ftp://h/slow"));
}

struct SettingsCase {
    const char* name;
    std::string file;     // the settings file's text
    std::string timeout;  // $QUORVEX_NET_TIMEOUT; empty: unset
    std::string directory;
    int64_t seconds;
};

class CRLSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(CRLSettingsTest, ReadsDefaultsFileAndEnvironment) {
    qtest::TempFolder folder;
    const std::string path = (folder.path() / "settings").string();
    // The temporary stream writes and closes the file at the end of the statement, before LoadFile
    // reads it.
    std::ofstream(path) << GetParam().file;
    qtest::ScopedEnv env({{"QUORVEX_NET_TIMEOUT", GetParam().timeout}});
    // An empty value in the table means the variable must be absent, so it is removed after
    // ScopedEnv sets it.
    if (GetParam().timeout.empty()) unsetenv("QUORVEX_NET_TIMEOUT");
    const Crypto::CRLSettings settings =
        Crypto::CRLSettings::From(Platform::Settings::LoadFile(path));
    // The skipped issuer is the same in every case; no file entry here changes it.
    EXPECT_EQ(settings.skippedIssuer, "ACNLB");
    EXPECT_EQ(settings.skippedDirectory, GetParam().directory);
    EXPECT_EQ(settings.timeoutSeconds, GetParam().seconds);
}

// A timeout in the environment overrides the file, and a zero or non-numeric timeout falls back to
// the default of 60 seconds. An empty directory entry yields an empty directory rather than the
// default.
INSTANTIATE_TEST_SUITE_P(
    Files, CRLSettingsTest,
    ::testing::Values(
        SettingsCase{"Defaults", "", "", "ldap://x500.bsi.si", 60},
        SettingsCase{"FromTheFile", "crl-skipped-directory = ldap://dir.example\ncrl-timeout = 5\n",
                     "", "ldap://dir.example", 5},
        SettingsCase{"EnvironmentWins", "crl-timeout = 5\n", "2", "ldap://x500.bsi.si", 2},
        SettingsCase{"BadValuesKeepTheDefault", "crl-timeout = 0\n", "never", "ldap://x500.bsi.si",
                     60},
        SettingsCase{"NoSkippedDirectory", "crl-skipped-directory =\n", "", "", 60}),
    qtest::CaseName<SettingsCase>);

}  // namespace
