// The key password / PIN prompt of the dialog layer: what it shows, the headless answers, and
// the entries it remembers for the session.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "TempDir.h"
#include "dialogs/DialogTest.h"
#include "dialogs/KeyPasswordDlg.h"

namespace {

// The prompt shows a location as its kind word, a space and its name, e.g. "File signer.p12" and
// "Token My Card".
const Platform::KeyLocation kFile{Platform::KeyLocationKind::File, "signer.p12"};
const Platform::KeyLocation kToken{Platform::KeyLocationKind::Token, "My Card"};

TEST(KeyPasswordDlgTest, ShowsWhoseKeyWhereAndWhetherTheEntryBeforeWasWrong) {
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    qtest::RecordingToolkit* seen = toolkit.get();
    KeyPasswordDlg dialog(std::move(toolkit));
    seen->passwordToEnter = "p";
    // One SecretText is reused for both calls, since only the recorded views are checked here.
    Platform::SecretText secret;
    // The third argument is the attempt number, which reaches the view unchanged (1, then 2).
    ASSERT_TRUE(dialog.Ask(kFile, "Quorvex Signer", 1, secret));
    ASSERT_TRUE(dialog.Ask(kToken, "Card Key", 2, secret));
    ASSERT_EQ(seen->keyPrompts.size(), 2u);
    const Platform::UI::KeyPasswordView& first = seen->keyPrompts[0];
    EXPECT_EQ(first.identity, "Quorvex Signer");
    EXPECT_EQ(first.location, "File signer.p12");
    EXPECT_EQ(first.attempt, 1);
    // At attempt 1 the view already carries the same four values as at any other attempt.
    EXPECT_EQ(first.title, 760);
    EXPECT_EQ(first.prompt, 761);
    EXPECT_EQ(first.wrongEntry, 762);
    EXPECT_EQ(first.rememberLabel, 763);
    EXPECT_EQ(seen->keyPrompts[1].location, "Token My Card");
    EXPECT_EQ(seen->keyPrompts[1].attempt, 2);
}

// Each row: the calls in order and what each must do.
struct RememberStep {
    // Ask shows the prompt or answers from memory; Forget drops what was remembered for that
    // location and label.
    enum Kind { Ask, Forget } kind;
    Platform::KeyLocation location;
    std::string label;
    bool rememberBox;    // the user's choice, when asked
    std::string typed;   // what the user types, when asked
    bool asked;          // whether the window was shown
    std::string answer;  // the secret handed back
};

TEST(KeyPasswordDlgTest, RemembersOnlyWhatTheUserAskedToUntilItIsForgotten) {
    using S = RememberStep;
    // Traced: at step 1 "two" is typed with the box ticked, so step 2 returns "two" without a
    // window even though "three" is scripted. Steps 3 and 4 change only the label or only the
    // location and are asked again, so memory is keyed by both. After Forget, step 6 asks again
    // and returns "six".
    const std::vector<S> steps = {
        {S::Ask, kFile, "Signer", false, "one", true, "one"},
        {S::Ask, kFile, "Signer", true, "two", true, "two"},      // kept from here on
        {S::Ask, kFile, "Signer", false, "three", false, "two"},  // from memory
        {S::Ask, kFile, "Other", false, "four", true, "four"},    // another identity
        {S::Ask, kToken, "Signer", false, "five", true, "five"},  // another place
        {S::Forget, kFile, "Signer", false, "", false, ""},       // it was wrong
        {S::Ask, kFile, "Signer", false, "six", true, "six"},
    };
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    qtest::RecordingToolkit* seen = toolkit.get();
    KeyPasswordDlg dialog(std::move(toolkit));
    for (size_t i = 0; i < steps.size(); ++i) {
        const S& step = steps[i];
        // The step index in the trace names the failing row.
        SCOPED_TRACE("step " + std::to_string(i));
        if (step.kind == S::Forget) {
            dialog.Forget(step.location, step.label);
            continue;
        }
        seen->passwordToEnter = step.typed;
        // The toolkit's scripted answer for the remember box.
        seen->rememberKeyPassword = step.rememberBox;
        // Comparing the prompt count before and after tells whether a window was shown; an answer
        // from memory adds none.
        const size_t before = seen->keyPrompts.size();
        Platform::SecretText secret;
        // Ask succeeds both when the user answers and when the answer comes from memory.
        EXPECT_TRUE(dialog.Ask(step.location, step.label, 1, secret));
        EXPECT_EQ(secret.Text(), step.answer);
        EXPECT_EQ(seen->keyPrompts.size() - before, step.asked ? 1u : 0u);
    }
}

struct HeadlessCase {
    std::string name;
    std::optional<std::string> password;  // QUORVEX_KEY_PASSWORD; nullopt: unset
    std::optional<std::string> attempt2;  // QUORVEX_KEY_PASSWORD_2
    // Passed to Ask; it decides whether QUORVEX_KEY_PASSWORD_2 applies.
    int attempt;
    // Expected result of Ask; false is a cancel.
    bool confirmed;
    std::string entry;
};

// At attempt 2 the _2 variable wins over the plain one. At attempt 3 it is ignored and the plain
// one answers. At attempt 2 it answers on its own when the plain one is unset. At attempt 1 an
// unset variable cancels, while an empty one is a confirmed empty entry.
const HeadlessCase kHeadlessCases[] = {
    {"UnsetCancels", std::nullopt, std::nullopt, 1, false, ""},
    {"SetAnswers", "k3y-Pa55", std::nullopt, 1, true, "k3y-Pa55"},
    {"EmptyIsAnAnswer", "", std::nullopt, 1, true, ""},
    {"AttemptVariableFirst", "k3y-Pa55", "0ther-Pa55", 2, true, "0ther-Pa55"},
    {"AttemptVariableOfAnotherAttempt", "k3y-Pa55", "0ther-Pa55", 3, true, "k3y-Pa55"},
    {"AttemptVariableAlone", std::nullopt, "0ther-Pa55", 2, true, "0ther-Pa55"},
};

class KeyPasswordHeadlessTest : public qtest::CertTest,
                                public ::testing::WithParamInterface<HeadlessCase> {};

TEST_P(KeyPasswordHeadlessTest, AnswersFromTheEnvironmentAndNeverRecordsTheEntry) {
    const HeadlessCase& c = GetParam();
    TempDir folder;
    const std::string dialogLog = folder / "dialogs.log";
    // With both display variables removed no window can be drawn, so the answer has to come from
    // the environment.
    qtest::EnvVariable display("DISPLAY", std::nullopt);
    qtest::EnvVariable wayland("WAYLAND_DISPLAY", std::nullopt);
    qtest::EnvVariable entry("QUORVEX_KEY_PASSWORD", c.password);
    qtest::EnvVariable second("QUORVEX_KEY_PASSWORD_2", c.attempt2);
    qtest::EnvVariable log("QUORVEX_DIALOG_LOG", dialogLog);

    Platform::SecretText secret;
    // Default-constructed, so the dialog picks its own toolkit.
    KeyPasswordDlg dialog;
    EXPECT_EQ(dialog.Ask(kFile, "Quorvex Signer", c.attempt, secret), c.confirmed);
    EXPECT_EQ(secret.Text(), c.entry);
    // The log records the attempt and whether the prompt was confirmed or cancelled, and never the
    // entry.
    EXPECT_EQ(ReadWholeFile(dialogLog),
              "{\"dialog\":\"KeyPasswordDlg\",\"language\":0,\"title\":760,\"prompt\":761,"
              "\"identity\":\"Quorvex Signer\",\"location\":\"File signer.p12\",\"attempt\":" +
                  std::to_string(c.attempt) + ",\"answer\":\"" +
                  (c.confirmed ? "confirmed" : "cancelled") + "\"}\n");
    // Both variables are searched, since either may be the one that was read. Unset and empty
    // values are skipped because "" would be found anywhere.
    for (const auto& value : {c.password, c.attempt2}) {
        if (!value || value->empty()) continue;
        EXPECT_EQ(Log().find(*value), std::string::npos) << "a password is in the log";
        EXPECT_EQ(ReadWholeFile(dialogLog).find(*value), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, KeyPasswordHeadlessTest, ::testing::ValuesIn(kHeadlessCases),
                         qtest::CaseName<HeadlessCase>);

}  // namespace
