// The headless window layer: how the environment's answer picks rows, and the line each
// dialog appends to the dialog log.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "dialogs/DialogTest.h"
#include "platform/ui/HeadlessToolkit.h"

namespace {

using Platform::UI::ChooserView;
using Platform::UI::HeadlessToolkit;
using Rows = std::vector<std::size_t>;

// One answer scenario: the QUORVEX_CHOOSER value, the subjects offered, the selection mode and the
// rows expected back.
struct AnswerCase {
    std::string name;
    std::optional<std::string> answer;  // QUORVEX_CHOOSER; nullopt: unset
    std::vector<std::string> subjects;  // rows offered
    bool multiple;
    Rows chosen;
};

// "Ann" appears twice so that a subject answer can match several rows.
const std::vector<std::string> kFour = {"Ann", "Bob", "Ann", "\xC5\xBDiga"};

// Empty, unset or "cancel" picks nothing. "first" picks row 0 when there is one. "all" picks every
// row in a multi-selection list, and in a single-selection list only when the list has one row.
// "rows:" indexes are sorted and deduplicated. One malformed, negative, overflowing or
// out-of-range index rejects the whole answer. Subject and keyword matches are exact and
// case-sensitive, and more than one match in a single-selection list picks nothing.
const AnswerCase kAnswerCases[] = {
    {"UnsetCancels", std::nullopt, kFour, true, {}},
    {"EmptyCancels", "", kFour, true, {}},
    {"Cancel", "cancel", kFour, true, {}},
    {"First", "first", kFour, false, {0}},
    {"FirstOfNothing", "first", {}, false, {}},
    {"All", "all", kFour, true, {0, 1, 2, 3}},
    {"AllOfOneRowInASingleSelectionList", "all", {"Ann"}, false, {0}},
    {"AllOfSeveralRowsInASingleSelectionList", "all", kFour, false, {}},
    {"RowsInListOrder", "rows:3,0", kFour, true, {0, 3}},
    {"RowRepeated", "rows:1,1", kFour, false, {1}},
    {"OneRowInASingleSelectionList", "rows:2", kFour, false, {2}},
    {"SeveralRowsInASingleSelectionList", "rows:0,2", kFour, false, {}},
    {"RowNotInTheList", "rows:0,4", kFour, true, {}},
    {"RowsEmpty", "rows:", kFour, true, {}},
    {"RowsNotANumber", "rows:1,x", kFour, true, {}},
    {"RowsNegative", "rows:-1", kFour, true, {}},
    {"RowsWithABlank", "rows: 1", kFour, true, {}},
    {"RowsTrailingComma", "rows:1,", kFour, true, {}},
    {"RowsHuge", "rows:99999999999999999999", kFour, true, {}},
    {"Subject", "subject:Bob", kFour, false, {1}},
    {"SubjectOfSeveralRows", "subject:Ann", kFour, true, {0, 2}},
    {"SubjectOfSeveralRowsInASingleSelectionList", "subject:Ann", kFour, false, {}},
    {"SubjectNonAscii", "subject:\xC5\xBDiga", kFour, false, {3}},
    {"SubjectIsExact", "subject:ann", kFour, true, {}},
    {"SubjectEmpty", "subject:", kFour, true, {}},
    {"WordsAreExact", "FIRST", kFour, true, {}},
    {"NotUnderstood", "the signer please", kFour, true, {}},
};

class HeadlessAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(HeadlessAnswerTest, PicksTheRowsTheEnvironmentNames) {
    const AnswerCase& c = GetParam();
    // Both variables are restored when the test ends, and unsetting the log keeps this test from
    // writing any file.
    qtest::EnvVariable chooser("QUORVEX_CHOOSER", c.answer);
    qtest::EnvVariable log("QUORVEX_DIALOG_LOG", std::nullopt);
    ChooserView view;
    view.multipleSelection = c.multiple;
    // Only the subject matters for the answer, so issuer, expiry and serial are fixed.
    for (const auto& subject : c.subjects) view.rows.push_back({subject, "CA", "", "1"});

    HeadlessToolkit toolkit;
    EXPECT_EQ(toolkit.ChooseRows(view), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Answers, HeadlessAnswerTest, ::testing::ValuesIn(kAnswerCases),
                         qtest::CaseName<AnswerCase>);

// One line a dialog; texts as JSON strings (quotes, backslashes and control characters
// escaped, UTF-8 as it is).
TEST(DialogLogTest, LineOfEachDialog) {
    ChooserView chooser;
    chooser.title = 163;
    chooser.prompt = 155;
    chooser.multipleSelection = true;
    chooser.rows = {{"A \"quoted\" \\ name\n", "\xC5\xBDiga CA", "01.01.2044", "8192"},
                    {"B", "C", "", "0"}};
    EXPECT_EQ(Platform::UI::DialogLogLine(chooser, {1}, 2),
              "{\"dialog\":\"ChooseCertDlg\",\"language\":2,\"title\":163,\"prompt\":155,"
              "\"multiple\":true,\"rows\":[{\"subject\":\"A \\\"quoted\\\" \\\\ name\\u000a\","
              "\"issuer\":\"\xC5\xBDiga CA\",\"expires\":\"01.01.2044\",\"serial\":\"8192\"},"
              "{\"subject\":\"B\",\"issuer\":\"C\",\"expires\":\"\",\"serial\":\"0\"}],"
              "\"selected\":[1]}");

    // Icons are written in lowercase, and a message id of 0 becomes null.
    Platform::UI::CertificateStatusView status;
    status.title = 165;
    status.rows = {{"time", Platform::UI::StatusIcon::Ok, 128},
                   {"chain", Platform::UI::StatusIcon::None, 0}};
    EXPECT_EQ(Platform::UI::DialogLogLine(status, 0),
              "{\"dialog\":\"StatusSigDlg\",\"language\":0,\"title\":165,\"status\":["
              "{\"check\":\"time\",\"icon\":\"ok\",\"message\":128},"
              "{\"check\":\"chain\",\"icon\":\"none\",\"message\":null}]}");

    // The certificate object drops the expiry date, and labels.select is written as "prompt". An
    // item without a certificate or a timestamp gets null for each, and an item without rows gets
    // an empty status array.
    Platform::UI::SignaturesView signatures;
    signatures.title = 165;
    signatures.labels.select = 167;
    Platform::UI::SignatureItemView signed1;
    signed1.name = "Signature 1";
    signed1.hasCertificate = true;
    signed1.certificate = {"Quorvex Signer", "Quorvex Test", "01.01.2044", "8192"};
    signed1.rows = {{"signature", Platform::UI::StatusIcon::Unknown, 138}};
    signed1.hasTimestamp = true;
    signed1.timestamp = {"AAE=", "sha1", "2024", "7", "1.2"};
    Platform::UI::SignatureItemView unsigned2;
    unsigned2.name = "Other";
    signatures.items = {signed1, unsigned2};
    EXPECT_EQ(Platform::UI::DialogLogLine(signatures, 0),
              "{\"dialog\":\"StatusDlg\",\"language\":0,\"title\":165,\"prompt\":167,"
              "\"signatures\":[{\"name\":\"Signature 1\",\"certificate\":{\"subject\":"
              "\"Quorvex Signer\",\"issuer\":\"Quorvex Test\",\"serial\":\"8192\"},\"status\":["
              "{\"check\":\"signature\",\"icon\":\"unknown\",\"message\":138}],\"timestamp\":{"
              "\"digest\":\"AAE=\",\"digestAlgorithm\":\"sha1\",\"creationTime\":\"2024\","
              "\"serialNumber\":\"7\",\"policy\":\"1.2\"}},{\"name\":\"Other\",\"certificate\":"
              "null,\"status\":[],\"timestamp\":null}]}");
}

// The log path is read at each call, not when the toolkit is built: logging starts once the
// variable is set after construction.
TEST(DialogLogTest, EveryDialogShownAppendsOneLine) {
    TempDir folder;
    const std::string path = folder / "dialogs.log";
    qtest::EnvVariable chooser("QUORVEX_CHOOSER", std::string("first"));
    HeadlessToolkit toolkit;
    ChooserView view;
    view.rows = {{"Ann", "CA", "", "1"}};
    Platform::UI::CertificateStatusView status;

    {
        // The inner scope limits the unset log variable to the first call.
        qtest::EnvVariable log("QUORVEX_DIALOG_LOG", std::nullopt);
        toolkit.ChooseRows(view);
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "no log without QUORVEX_DIALOG_LOG";

    qtest::EnvVariable log("QUORVEX_DIALOG_LOG", path);
    toolkit.ChooseRows(view);
    toolkit.ShowCertificateStatus(status);
    toolkit.ChooseRows(view);
    const std::string text = ReadWholeFile(path);
    // Each of the three dialogs, the status view included, appends exactly one newline-terminated
    // line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    // The first line equals the chooser line with row 0 selected, as picked by the "first" answer,
    // and language 0.
    EXPECT_EQ(text.substr(0, text.find('\n')), Platform::UI::DialogLogLine(view, {0}, 0));
}

}  // namespace
