/*
 * Answers every dialog from environment variables instead of windows, for tests and unattended
 * hosts. Chooser scripts go through Answer, which matches the fixed words, then the rows: and
 * subject: forms; row lists are read by ParseRows, and anything unreadable goes through
 * NotUnderstood, which writes to standard error and the log and returns no rows. The password, key
 * password, consent and progress answers read their variables each time the dialog is shown, so a
 * test may change them between dialogs. Status windows return at once.
 */
#include "platform/ui/HeadlessToolkit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/Logger.h"

namespace Platform {
namespace UI {

namespace {

const char kChooserVariable[] = "QUORVEX_CHOOSER";
const char kPasswordVariable[] = "QUORVEX_HMAC_PASSWORD";
const char kConsentVariable[] = "QUORVEX_CONSENT";
const char kKeyPasswordVariable[] = "QUORVEX_KEY_PASSWORD";
const char kKeyRememberVariable[] = "QUORVEX_KEY_PASSWORD_REMEMBER";
const char kProgressVariable[] = "QUORVEX_PROGRESS";
const std::string kCancelPrefix = "cancel:";
// How often the progress window looks at the work, as a window's event loop would.
const std::chrono::milliseconds kProgressTick(5);
const std::string kRowsPrefix = "rows:";
const std::string kSubjectPrefix = "subject:";

bool StartsWith(const std::string& text, const std::string& prefix) {
    // Compares only the first prefix.size() characters; a shorter text compares unequal, so "row"
    // does not start with "rows:".
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A typo in the environment must not go unnoticed in a test run: it cancels, and says so.
std::vector<std::size_t> NotUnderstood(const std::string& script, const char* why) {
    // Written to standard error as well as the log so a test run sees the mistake without logging
    // enabled.
    fprintf(stderr, "quorvex: %s=%s: %s; the chooser cancels\n", kChooserVariable, script.c_str(),
            why);
    QLOG("ChooseRows", "%s=%s: %s; the chooser cancels", kChooserVariable, script.c_str(), why);
    return {};
}

// "I,J,...": decimal row numbers, each below `rowCount`.
std::vector<std::size_t> ParseRows(const std::string& script, const std::string& list,
                                   std::size_t rowCount) {
    std::vector<std::size_t> rows;
    std::size_t start = 0;
    while (true) {
        // find gives npos when no comma is left, and min clamps it to the end; for "2,5" the first
        // pass reads "2" with end 1, the second starts at 2, reads "5" and returns {2, 5}.
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string number = list.substr(start, end - start);
        // Rejects an empty number (as in "1,,2", a trailing comma or a bare "rows:"), signs and
        // spaces; at most 9 digits keeps stoul within range.
        if (number.empty() || number.size() > 9 ||
            number.find_first_not_of("0123456789") != std::string::npos)
            return NotUnderstood(script, "row numbers are 0-based decimals separated by ','");
        const std::size_t row = std::stoul(number);
        // One bad row cancels the whole answer, dropping the rows already read.
        if (row >= rowCount) return NotUnderstood(script, "the list has no such row");
        rows.push_back(row);
        if (end == list.size()) return rows;
        start = end + 1;
    }
}

}  // namespace

std::vector<std::size_t> HeadlessToolkit::Answer(const char* script, const ChooserView& view) {
    // Null becomes "", so unset and empty both cancel below.
    const std::string answer = script ? script : "";
    std::vector<std::size_t> rows;
    if (answer.empty() || answer == "cancel") return rows;
    if (answer == "first") {
        // "first" on an empty list chooses nothing.
        if (!view.rows.empty()) rows.push_back(0);
        return rows;
    }
    if (answer == "all") {
        for (std::size_t i = 0; i < view.rows.size(); ++i) rows.push_back(i);
        return rows;
    }
    if (StartsWith(answer, kRowsPrefix))
        return ParseRows(answer, answer.substr(kRowsPrefix.size()), view.rows.size());
    if (StartsWith(answer, kSubjectPrefix)) {
        const std::string subject = answer.substr(kSubjectPrefix.size());
        for (std::size_t i = 0; i < view.rows.size(); ++i)
            if (view.rows[i].subject == subject) rows.push_back(i);
        return rows;
    }
    return NotUnderstood(answer, "expected cancel, first, all, rows:I,J,... or subject:TEXT");
}

const std::vector<const char*>& HeadlessToolkit::AnswerVariables() {
    static const std::vector<const char*> variables = {kChooserVariable, kPasswordVariable,
                                                       kKeyPasswordVariable, kConsentVariable,
                                                       kProgressVariable};
    return variables;
}

bool HeadlessToolkit::AnswersScripted() {
    for (const char* variable : AnswerVariables())
        if (getenv(variable)) return true;
    return false;
}

std::vector<std::size_t> HeadlessToolkit::ChooseRowsImpl(const ChooserView& view) {
    return Answer(getenv(kChooserVariable), view);
}

void HeadlessToolkit::ShowCertificateStatusImpl(const CertificateStatusView&) {}

void HeadlessToolkit::ShowSignaturesImpl(const SignaturesView&) {}

bool HeadlessToolkit::AskPasswordImpl(const PasswordPromptView&, std::string& password) {
    const char* entry = getenv(kPasswordVariable);
    // Unset gives an empty password, which is still returned as confirmed.
    password.assign(entry ? entry : "");
    return true;
}

bool HeadlessToolkit::AskKeyPasswordImpl(const KeyPasswordView& view, std::string& secret,
                                         bool& remember) {
    // QUORVEX_KEY_PASSWORD_<N> answers attempt N (a wrong entry before the right one).
    const std::string attemptVariable =
        std::string(kKeyPasswordVariable) + "_" + std::to_string(view.attempt);
    const char* entry = getenv(attemptVariable.c_str());
    if (!entry) entry = getenv(kKeyPasswordVariable);
    // Neither variable set is a cancel; `remember` is left untouched.
    if (!entry) return false;
    secret.assign(entry);
    const char* keep = getenv(kKeyRememberVariable);
    // Only the exact value "1" remembers; "true" or "yes" do not.
    remember = keep && std::string(keep) == "1";
    return true;
}

ConsentAnswer HeadlessToolkit::AskConsentImpl(const ConsentView&) {
    const std::string answer = getenv(kConsentVariable) ? getenv(kConsentVariable) : "";
    if (answer == "allow") return ConsentAnswer::Allow;
    if (answer == "deny") return ConsentAnswer::Deny;
    // An empty value is no answer without a warning.
    if (!answer.empty())
        fprintf(stderr, "quorvex: %s=%s: expected allow or deny; the site is refused\n",
                kConsentVariable, answer.c_str());
    return ConsentAnswer::NoAnswer;
}

bool HeadlessToolkit::ShowProgressImpl(const ProgressView&, const std::function<bool()>& finished) {
    const char* raw = getenv(kProgressVariable);
    const std::string script = raw ? raw : "";
    bool cancels = false;
    std::chrono::milliseconds after(0);
    if (StartsWith(script, kCancelPrefix)) {
        const std::string number = script.substr(kCancelPrefix.size());
        // Same digit check as the row lists; "cancel:" alone or "cancel:x" leaves `cancels` false
        // and draws the warning below.
        if (!number.empty() && number.size() <= 9 &&
            number.find_first_not_of("0123456789") == std::string::npos) {
            cancels = true;
            after = std::chrono::milliseconds(std::stol(number));
        }
    }
    if (!cancels && !script.empty() && script != "finish") {
        fprintf(stderr, "quorvex: %s=%s: expected finish or cancel:N; the window waits\n",
                kProgressVariable, script.c_str());
    }
    const auto start = std::chrono::steady_clock::now();
    // finished is checked before the deadline, so work done in time wins; with "cancel:0" the
    // first unfinished check already cancels.
    while (!finished()) {
        if (cancels && std::chrono::steady_clock::now() - start >= after) return false;
        // Sleeps between polls; under "finish" the loop only ends when finished returns true.
        std::this_thread::sleep_for(kProgressTick);
    }
    return true;
}

}  // namespace UI
}  // namespace Platform
