// timestampX and verifyTimestampX against the test timestamp authority (tools/tsa), which
// the fixture starts on free ports: the code and log line of every scripted answer, the
// network failures, and the HTTPS path with a client certificate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../TempDir.h"
#include "engine/QvexCode.h"
#include "engine/TestTSA.h"
#include "engine/TimeStamp.h"
#include "support/Logger.h"
#include "support/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;

// Every token states this time; TokenChecksAgainstItsDataOnly expects it back in the engine's own
// text form.
const char kCreationTime[] = "2011-03-04T10:20:30Z";
// With the XML: prefix the text itself is the data; the cases without it pass a file path instead.
const char kData[] = "XML:<invoice><item>1</item></invoice>";

class TimeStampOps : public ::testing::Test {
protected:
    // One authority serves the whole suite, so every test reuses the same ports.
    static void SetUpTestSuite() { tsa_ = new qtest::TestTSA(kCreationTime); }
    static void TearDownTestSuite() {
        delete tsa_;
        tsa_ = nullptr;
    }

    void SetUp() override {
        // Stops each test at once if the child did not start, instead of letting every case fail
        // on empty URLs.
        ASSERT_TRUE(tsa_->Running()) << "the test timestamp authority did not start";
        // QUORVEX_TEST_PKI must be set, since its value is used directly as a path.
        const fs::path pki = std::getenv("QUORVEX_TEST_PKI");
        for (const char* entry :
             {"personal/signer.pem", "other/intermediate.crt", "root/root.crt"}) {
            const fs::path target = fs::path(keyStore_.path()) / entry;
            fs::create_directories(target.parent_path());
            // Only the file name is taken from the PKI folder; the folder part of the entry
            // decides where the file lands in the temporary key store.
            fs::copy_file(pki / target.filename(), target);
        }
        // The log is read from this folder of the temporary home, so the folder is made before any
        // logging.
        fs::create_directories(fs::path(home_.path()) / "Library/Preferences/Quorvex");
        Logger::SetHomeDirectory(home_.path());
        Logger::Release();
    }
    void TearDown() override {
        Logger::SetHomeDirectory("/nonexistent/quorvex-unit-tests");
        Logger::Release();
    }

    // The chooser names the client certificate for HTTPS; the empty chooser of
    // HttpsWithoutChosenCertificateSendsNothing chooses none. System roots are off, so the
    // untrusted listener's certificate fails, and the 2-second time-out keeps the noReply case
    // short.
    qtest::ScopedEnv::Values Environment(const char* chooser) const {
        return {{"QUORVEX_KEYSTORE", keyStore_.path()},
                {"QUORVEX_SYSTEM_ROOTS", "0"},
                {"QUORVEX_NET_TIMEOUT", "2"},
                {"QUORVEX_CHOOSER", chooser}};
    }
    std::string Log() const {
        // A missing log file gives an empty string.
        std::ifstream in(fs::path(home_.path()) / "Library/Preferences/Quorvex/QuorvexSafari.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static qtest::TestTSA* tsa_;
    TempDir keyStore_;
    TempDir home_;
};

qtest::TestTSA* TimeStampOps::tsa_ = nullptr;

// cTSAServer points into server, so the returned struct is usable only while that string lives.
_QUORVEX_TS_PROP Prop(const std::string& server, const char* data = kData) {
    // Value-initialised, so every field not set below is zero or null.
    _QUORVEX_TS_PROP prop{};
    prop.cFileToTimestamp = data;
    prop.cTSPFile = "";
    prop.cTSAServer = server.c_str();
    prop.cSigId = "";
    return prop;
}

struct AnswerCase {
    const char* name;
    std::string server;
    const char* data;
    int code;
    bool token;           // whether cXML holds the authority's signature
    const char* logLine;  // a line the log must hold
};

// Each case pairs an answer the authority is told to give with the expected code, token presence
// and a log fragment.
TEST_F(TimeStampOps, EveryAnswerHasItsCodeAndLogLine) {
    const AnswerCase cases[] = {
        {"granted", tsa_->Http("granted"), kData, 1, true,
         "timestampX: Returning from timestampX with populated result, error code 1"},
        {"granted with modifications", tsa_->Http("grantedWithModifications"), kData, 1, true,
         "verifyTimestampX: VerifyTimestampX - Returning populated result, error code 1"},
        {"rejection without signature", tsa_->Http("rejection"), kData, -9, false,
         "timestampX: Returning from timestampX with populated result, error code -9"},
        {"signed rejection", tsa_->Http("rejectionSigned"), kData, -44, true,
         "timestampX: Creating a response object"},
        {"wrong nonce", tsa_->Http("wrongNonce"), kData, -58, true, "error code -58"},
        {"other digest method", tsa_->Http("otherDigest"), kData, -54, true,
         "VerifyTimestampX - Returning populated result, error code -54"},
        {"token without TimeStampInfo", tsa_->Http("noTimeStampInfo"), kData, -88, true,
         "VerifyTimestampX - Returning populated result, error code -88"},
        {"SOAP fault", tsa_->Http("soapFault"), kData, 0, false,
         "timestampX: timestampX - SOAP fault: Timestamp service unavailable"},
        {"HTTP 500", tsa_->Http("http500"), kData, 0, false,
         "timestampX: timestampX - HTTP error 500"},
        {"not XML", tsa_->Http("notXml"), kData, 0, false,
         "timestampX: timestampX - The reply of the timestamp service is not XML"},
        {"closed mid-reply", tsa_->Http("closeMidReply"), kData, 0, false,
         "timestampX: timestampX - transfer closed with"},
        {"reply never comes", tsa_->Http("noReply"), kData, -85, false,
         "timestampX: timestampX - Operation timed out"},
        {"refused connection", "http://127.0.0.1:1/granted", kData, 0, false,
         "timestampX: timestampX - Failed to connect to 127.0.0.1 port 1"},
        {"unknown host", "http://tsa.invalid/granted", kData, 0, false,
         "timestampX: timestampX - Could not resolve host: tsa.invalid"},
        {"not an http URL", "ftp://127.0.0.1/granted", kData, 0, false,
         "timestampX: timestampX - The address of the timestamp service is not an http(s) URL"},
        {"unreadable file", tsa_->Http("granted"), "/nonexistent/invoice.xml", -87, false,
         "error code -87"},
        {"server not trusted", tsa_->Untrusted("granted"), kData, -86, false,
         "timestampX: timestampX - SSL certificate problem: self-signed certificate"},
        {"https with client certificate", tsa_->Https("granted"), kData, 1, true,
         "timestampX: Returning from timestampX with populated result, error code 1"},
    };
    for (const AnswerCase& c : cases) {
        // The logger is released and the log deleted before each case, so the search below sees
        // only this case's lines.
        Logger::Release();
        fs::remove(fs::path(home_.path()) / "Library/Preferences/Quorvex/QuorvexSafari.log");
        // The variables are restored when env goes out of scope at the end of each pass.
        qtest::ScopedEnv env(Environment("subject:Quorvex Signer"));
        _QUORVEX_RESULT result = timestampX(Prop(c.server, c.data));
        EXPECT_EQ(result.error, c.code) << c.name << ": " << result.errorMessage;
        // cXML can be null on failure; the text is built from xmlLength rather than read as a C
        // string.
        const std::string xml = result.cXML ? std::string(result.cXML, result.xmlLength) : "";
        FreeStringX(result.cXML);
        // The TimeStampToken Id marks a returned token.
        EXPECT_EQ(xml.find("Id=\"TimeStampToken\"") != std::string::npos, c.token) << c.name;
        // Any code other than 1 must carry a message, and code 1 an empty one.
        EXPECT_EQ(result.errorMessage[0] != 0, c.code != 1) << c.name;
        const std::string log = Log();
        // On failure the whole log is printed, to show what was written instead.
        EXPECT_NE(log.find(c.logLine), std::string::npos) << c.name << "\n" << log;
    }
}

// With no chosen certificate the HTTPS call fails with -3, and the log shows that no request was
// executed.
TEST_F(TimeStampOps, HttpsWithoutChosenCertificateSendsNothing) {
    qtest::ScopedEnv env(Environment(""));
    _QUORVEX_RESULT result = timestampX(Prop(tsa_->Https("granted")));
    EXPECT_EQ(result.error, -3) << result.errorMessage;
    EXPECT_EQ(result.cXML, nullptr);
    EXPECT_EQ(Log().find("Executing request to TSA"), std::string::npos);
}

const char kOtherData[] = "XML:<invoice><item>2</item></invoice>";

// Replaces the first occurrence only; a missing text fails the test and comes back unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(TimeStampOps, TokenChecksAgainstItsDataOnly) {
    qtest::ScopedEnv env(Environment("subject:Quorvex Signer"));
    std::string tokens[2];
    const char* data[2] = {kData, kOtherData};
    for (int i = 0; i < 2; ++i) {
        _QUORVEX_RESULT stamped = timestampX(Prop(tsa_->Http("granted"), data[i]));
        ASSERT_EQ(stamped.error, 1) << stamped.errorMessage;
        tokens[i] = std::string(stamped.cXML, stamped.xmlLength);
        FreeStringX(stamped.cXML);
        // The authority's time comes back in the engine's own format, whichever data was stamped.
        EXPECT_STREQ(stamped.tsInfo[0].creationTime, "2011-03-04 10:20:30 UTC");
    }
    const std::string token = "XML:" + tokens[0];
    // An Object the signature does not reference, put first, must not be believed.
    const size_t object = tokens[0].find("<ds:Object");
    // Copies the first Object, renames the copy's Id so no reference points to it, and puts the
    // copy before the original. The 12 is the length of "</ds:Object>".
    const std::string unsignedObject =
        "XML:" + tokens[0].substr(0, object) +
        Replaced(tokens[0].substr(object, tokens[0].find("</ds:Object>") + 12 - object),
                 "Id=\"TimeStampInfo\"", "Id=\"Unsigned\"") +
        tokens[0].substr(object);
    // Two tokens: cSigId names the one checked, and its own TimeStampInfo counts.
    // (Token A's Object gets an Id of its own: an Id twice in a document makes verify refuse.)
    const std::string first = Replaced(Replaced(tokens[0], "Id=\"TimeStampToken\"", "Id=\"A\""),
                                       "Id=\"TimeStampInfo\"", "Id=\"TimeStampInfoA\"");
    // Token A stamps kData and token B stamps kOtherData, both under one root element.
    const std::string pair =
        "XML:<all>" + first + Replaced(tokens[1], "Id=\"TimeStampToken\"", "Id=\"B\"") + "</all>";

    struct Check {
        const char* name;
        std::string document;
        const char* data;
        int code;
    };
    // The 17 is the length of "<ts:SerialNumber>"; putting a 9 after it changes the serial, so the
    // token no longer matches what was signed (-12).
    std::string changed = token;
    changed.replace(changed.find("<ts:SerialNumber>"), 17, "<ts:SerialNumber>9");
    const Check checks[] = {
        {"right data", token, kData, 1},
        {"other data", token, kOtherData, -55},
        {"unreadable data", token, "/nonexistent/invoice.xml", -87},
        {"changed token", changed, kData, -12},
        {"no signature", "XML:<doc/>", kData, -9},
        {"first Object not signed", unsignedObject, kData, -88},
        {"second token by cSigId", pair, kOtherData, 1},
        {"second token against the first one's data", pair, kData, -55},
    };
    for (const Check& c : checks) {
        _QUORVEX_TS_PROP prop = Prop("");
        prop.cTSPFile = c.document.c_str();
        prop.cFileToTimestamp = c.data;
        // Only the two-token document names a token; the other checks keep cSigId empty.
        if (c.document == pair) prop.cSigId = "B";
        _QUORVEX_RESULT result = verifyTimestampX(prop);
        EXPECT_EQ(result.error, c.code) << c.name << ": " << result.errorMessage;
        // Verification returns no XML in any of these cases.
        EXPECT_EQ(result.cXML, nullptr) << c.name;
    }
}

}  // namespace
