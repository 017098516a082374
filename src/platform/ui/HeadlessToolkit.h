#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/ui/DialogToolkit.h"

namespace Platform {
namespace UI {

// The window layer without windows, for tests and unattended hosts: each dialog answers at
// once, as the environment says when it is shown.
// - $QUORVEX_CHOOSER, the chooser's answer: "cancel" (also when unset or empty: nothing is
//   ever chosen on the user's behalf), "first", "all", "rows:I,J,..." (0-based rows of the
//   list offered) or "subject:TEXT" (the rows whose subject display name is exactly TEXT).
//   An answer that names a row the list does not have, or that is not understood, is a
//   cancel (with a warning on standard error); so is any answer of several rows to a
//   single-selection list.
// - $QUORVEX_HMAC_PASSWORD, the password prompt's entry (unset: empty); always confirmed.
// - $QUORVEX_CONSENT, the consent prompt's answer: "allow" or "deny"; unset or empty is no
//   answer (the site is refused this time and asked again next time); anything else is
//   no answer too, with a warning on standard error.
// - $QUORVEX_PROGRESS, the progress window: "finish" (also unset or empty: it waits until the
//   work is done) or "cancel:N" (the user cancels after N milliseconds unless the work was
//   done before). Anything else is "finish", with a warning on standard error.
// Status windows are closed at once. Main thread only.
class HeadlessToolkit : public DialogToolkit {
public:
    HeadlessToolkit() = default;

    // The rows `script` (a $QUORVEX_CHOOSER value; null is unset) picks from `view`, before
    // ChooseRows applies the selection mode.
    static std::vector<std::size_t> Answer(const char* script, const ChooserView& view);

    // The variables above, each of which scripts some answer.
    static const std::vector<const char*>& AnswerVariables();

    // True when any of the variables above is set, even empty.
    static bool AnswersScripted();

protected:
    std::vector<std::size_t> ChooseRowsImpl(const ChooserView& view) override;
    void ShowCertificateStatusImpl(const CertificateStatusView& view) override;
    void ShowSignaturesImpl(const SignaturesView& view) override;
    bool AskPasswordImpl(const PasswordPromptView& view, std::string& password) override;
    bool AskKeyPasswordImpl(const KeyPasswordView& view, std::string& secret,
                            bool& remember) override;
    ConsentAnswer AskConsentImpl(const ConsentView& view) override;
    bool ShowProgressImpl(const ProgressView& view, const std::function<bool()>& finished) override;
};

}  // namespace UI
}  // namespace Platform
