// The HMAC password prompt: its texts by mode, the entry it returns, and that the entry is
// never written anywhere.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "TempDir.h"
#include "dialogs/DialogTest.h"
#include "dialogs/HMACDlg.h"

namespace {

// Each row drives one instance of the parameterized test, and qtest::CaseName turns its name into
// the gtest case name.
struct PromptCase {
    std::string name;
    // Passed to ShowDialog unchanged. The rows use kModeVerify, kModeNew and 0, and 0 must log the
    // same values as kModeVerify.
    int mode;
    std::optional<std::string> entry;  // QUORVEX_HMAC_PASSWORD; nullopt: unset
    std::string prompt;                // the dialog log's "prompt" and "repeat"
};

// Only kModeNew logs a second prompt value; every other mode logs "repeat" as null. An unset
// variable and an empty one both expect "" back, so the result cannot tell them apart. The third
// entry mixes non-ASCII bytes, a space and double quotes, which must come back byte for byte.
const PromptCase kPromptCases[] = {
    {"VerifyUnsetIsEmpty", HMACDlg::kModeVerify, std::nullopt, "\"prompt\":164,\"repeat\":null"},
    {"VerifyEmpty", HMACDlg::kModeVerify, "", "\"prompt\":164,\"repeat\":null"},
    {"VerifyEntered", HMACDlg::kModeVerify, "s3cr3t-\xCE\xA9 \"x\"",
     "\"prompt\":164,\"repeat\":null"},
    {"NewPasswordAsksTwice", HMACDlg::kModeNew, "n3w-pa55word", "\"prompt\":179,\"repeat\":180"},
    {"OtherModeAsksAsVerify", 0, "zz-other-mode", "\"prompt\":164,\"repeat\":null"},
};

// CertTest supplies Log(), the program log that is searched for the password after the dialog has
// run.
class HmacPromptTest : public qtest::CertTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(HmacPromptTest, ReturnsTheEntryAndNeverRecordsIt) {
    const PromptCase& c = GetParam();
    TempDir folder;
    const std::string dialogLog = folder / "dialogs.log";
    // With nullopt the variable is removed for this scope, which gives the "unset" case.
    qtest::EnvVariable entry("QUORVEX_HMAC_PASSWORD", c.entry);
    qtest::EnvVariable log("QUORVEX_DIALOG_LOG", dialogLog);

    std::string returned;
    {
        // The dialog is destroyed before the log file is read, so anything it writes while closing
        // is already in the file. returned is a copy, because ShowDialog hands back a reference to
        // text the dialog owns (see the cancel test below).
        HMACDlgMac dialog;
        returned = dialog.ShowDialog(c.mode, 0, "Signature 1");
    }

    // value_or("") makes the unset case expect an empty string.
    EXPECT_EQ(returned, c.entry.value_or(""));
    // The whole line must match exactly: the mode's prompt values and the caller's text are
    // recorded, and the entry is not.
    EXPECT_EQ(ReadWholeFile(dialogLog), "{\"dialog\":\"HMACDlg\",\"language\":0,\"title\":null," +
                                            c.prompt + ",\"text\":\"Signature 1\"}\n");
    // An empty string is found in any text, so the search is only meaningful for a non-empty
    // entry.
    if (!returned.empty()) {
        EXPECT_EQ(Log().find(returned), std::string::npos) << "the password is in the log";
        EXPECT_EQ(ReadWholeFile(dialogLog).find(returned), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HmacPromptTest, ::testing::ValuesIn(kPromptCases),
                         qtest::CaseName<PromptCase>);

// A cancelled prompt gives no password, also when something was typed, and the former
// entry is gone.
TEST(HmacPromptCancelTest, CancelGivesNoPassword) {
    // The dialog takes ownership of the toolkit; seen keeps a raw pointer to script its answers
    // and read back its prompts, and it is valid only while dialog lives.
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    qtest::RecordingToolkit* seen = toolkit.get();
    HMACDlgMac dialog(std::move(toolkit));

    seen->passwordToEnter = "first-entry";
    // password is bound to the reference ShowDialog returns, so it shows what the dialog's own
    // string holds after later calls. A null text is recorded as "" (checked below).
    const std::string& password = dialog.ShowDialog(HMACDlg::kModeVerify, 0, nullptr);
    EXPECT_EQ(password, "first-entry");

    seen->passwordToEnter = "typed, then cancelled";
    // Something is typed but not confirmed, which the toolkit treats as a cancel.
    seen->confirmPassword = false;
    EXPECT_EQ(dialog.ShowDialog(HMACDlg::kModeVerify, 0, "Signature 2"), "");
    // The first result now reads empty: the dialog keeps one string for the entry and clears it on
    // cancel.
    EXPECT_EQ(password, "") << "the returned text is the dialog's, emptied";
    // Each ShowDialog call records exactly one prompt.
    ASSERT_EQ(seen->prompts.size(), 2u);
    EXPECT_EQ(seen->prompts[0].text, "");
    EXPECT_EQ(seen->prompts[1].text, "Signature 2");
    EXPECT_EQ(seen->prompts[1].okButton, 168);
    EXPECT_EQ(seen->prompts[1].cancelButton, 169);
}

}  // namespace
