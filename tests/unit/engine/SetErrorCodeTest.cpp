/*
 * Checks SetErrorCode, which records an error code and its message text in an operation result and
 * logs them. The first error recorded stays in the result, while every later one is still logged.
 * A text comes either from a message number, looked up in the message loader's current language,
 * or as given, and is cut to fit the result's field. The fixture gives each test its own log home
 * and a freshly initialised result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "TempDir.h"
#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"

namespace {

using std::string;

// Texts of the shipped message file (it lies next to the test binary).
const char kNoCertEnglish[] = "No certificate was selected. The operation was cancelled.";
const char kNoCertSlovenian[] = "Nobeno potrdilo ni bilo izbrano. Postopek je bil preklican.";
const char kNoCertGerman[] =
    "Es wurde kein Zertifikat ausgew\xC3\xA4hlt. Der Vorgang wurde abgebrochen.";
const char kNoSignatureEnglish[] = "No matching signature was found in the document.";

// Each test logs into a fresh home and starts from a new operation's result.
class SetErrorCodeTest : public ::testing::Test {
protected:
    // The logger is released first so that it opens its log under the new home. The folder is
    // created because the log file that log() reads lives in it.
    void SetUp() override {
        Logger::Release();
        Logger::SetHomeDirectory(home_.path());
        std::filesystem::create_directories(home_ / "Library/Preferences/Quorvex");
        MsgLoaderFile::Instance()->SetLanguage(0);
        InitResult(result_, false);
    }
    void TearDown() override {
        MsgLoaderFile::Instance()->SetLanguage(0);
        Logger::Release();
        // Points the logger away from home_, which is destroyed after TearDown.
        Logger::SetHomeDirectory("/nonexistent/quorvex-unit-tests");
    }
    string log() const {
        return ReadWholeFile(home_ / "Library/Preferences/Quorvex/QuorvexSafari.log");
    }
    string message() const { return QvexCertInfo::FieldToString(result_.errorMessage); }

    TempDir home_;
    _QUORVEX_RESULT result_;
};

size_t Count(const string& text, const string& pattern) {
    // Counts matches of a regular expression, so literal stars in patterns must be escaped.
    const std::regex re(pattern);
    return std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                         std::sregex_iterator());
}

TEST_F(SetErrorCodeTest, FirstErrorWinsAndEveryErrorIsLogged) {
    SetErrorCode(result_, QVEX_RESULT_NO_CERTIFICATE, QVEX_MSG_NO_CERTIFICATE, 0);
    SetErrorCode(result_, QVEX_RESULT_NO_SIGNATURE, QVEX_MSG_NO_SIGNATURE, 0);
    SetErrorCode(result_, QVEX_RESULT_PARSE_ERROR, "Error at file Quorvex");

    EXPECT_EQ(result_.error, QVEX_RESULT_NO_CERTIFICATE);
    EXPECT_EQ(message(), kNoCertEnglish);
    const string text = log();
    // The numbered form logs its own line and the text form's line.
    EXPECT_EQ(Count(text, "SetErrorCode: \\*\\*\\* Quorvex Error occured with code -3, message " +
                              string(kNoCertEnglish)),
              1u)
        << text;
    EXPECT_EQ(Count(text, "code -3 , message " + string(kNoCertEnglish)), 1u) << text;
    EXPECT_EQ(Count(text, "code -9, message " + string(kNoSignatureEnglish)), 1u) << text;
    EXPECT_EQ(Count(text, "code -9 , message " + string(kNoSignatureEnglish)), 1u) << text;
    // The text form writes only the line with a space before the comma.
    EXPECT_EQ(Count(text, "code -7 , message Error at file Quorvex\n"), 1u) << text;
}

TEST_F(SetErrorCodeTest, MessageTextComesFromTheLoadersCurrentLanguage) {
    // Loader language 9 has no texts of its own and falls back to English.
    const struct {
        int loaderLanguage;
        int16_t argument;  // not used: the operation has already set the loader
        const char* text;
    } cases[] = {
        {0, 0, kNoCertEnglish}, {1, 1, kNoCertSlovenian}, {2, 2, kNoCertGerman},
        {2, 1, kNoCertGerman},  {0, 2, kNoCertEnglish},   {9, 0, kNoCertEnglish},
    };
    for (const auto& c : cases) {
        InitResult(result_, false);
        MsgLoaderFile::Instance()->SetLanguage(c.loaderLanguage);
        SetErrorCode(result_, QVEX_RESULT_NO_CERTIFICATE, QVEX_MSG_NO_CERTIFICATE, c.argument);
        EXPECT_EQ(message(), c.text)
            << "loader " << c.loaderLanguage << ", argument " << c.argument;
    }
}

TEST_F(SetErrorCodeTest, StoredTextIsCutAndMissingTextsStillRecordTheError) {
    const struct {
        const char* what;
        int code;
        string text;  // the text form when messageNumber is 0
        int messageNumber;
        string stored;
    } cases[] = {
        {"250 bytes keep 198", QVEX_RESULT_SIGNATURE_LIBRARY, string(250, 'm'), 0,
         string(198, 'm')},
        {"null text", QVEX_RESULT_UNCLASSIFIED, "", 0, ""},
        {"no such message", QVEX_RESULT_REQUEST_EXCEPTION, "", 9999, "??? "},
        {"other code than the text's", -17, "", QVEX_MSG_NO_CERTIFICATE, kNoCertEnglish},
    };
    for (const auto& c : cases) {
        InitResult(result_, false);
        // The cast picks the C-string overload, so null reaches SetErrorCode instead of being
        // turned into a std::string.
        if (c.messageNumber)
            SetErrorCode(result_, c.code, c.messageNumber, 0);
        else if (c.text.empty())
            SetErrorCode(result_, c.code, static_cast<const char*>(nullptr));
        else
            SetErrorCode(result_, c.code, c.text);
        EXPECT_EQ(result_.error, c.code) << c.what;
        EXPECT_EQ(message(), c.stored) << c.what;
    }
}

TEST_F(SetErrorCodeTest, SuccessIsNotLoggedAndLeavesTheResultASuccess) {
    SetErrorCode(result_, QVEX_RESULT_SUCCESS, "all well");
    EXPECT_EQ(result_.error, QVEX_RESULT_SUCCESS);
    EXPECT_EQ(message(), "all well");
    // A success code is not logged as an error, yet its text is stored.
    EXPECT_EQ(log().find("Quorvex Error"), string::npos) << log();

    SetErrorCode(result_, QVEX_RESULT_CERT_REVOKED, QVEX_MSG_CERT_REVOKED, 0);
    // The first-wins rule applies only once an error code is stored, so a later error replaces a
    // stored success.
    EXPECT_EQ(result_.error, QVEX_RESULT_CERT_REVOKED) << "a success stored first blocks nothing";
}

}  // namespace
