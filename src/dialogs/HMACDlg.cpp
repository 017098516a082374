/*
 * Collects an HMAC password. ShowDialog records the mode, option word and text, wipes the earlier
 * entry, then calls the subclass's Show, which fills password_. The window-layer subclass builds
 * the prompt view and asks its toolkit.
 */
#include "dialogs/HMACDlg.h"

#include <openssl/crypto.h>

#include <utility>

#include "dialogs/DialogSupport.h"
#include "support/Logger.h"

HMACDlg::~HMACDlg() { WipePassword(); }

const std::string& HMACDlg::ShowDialog(int mode, int32_t optionWord, const char* text) {
    mode_ = mode;
    optionWord_ = optionWord;
    if (text) text_ = text;
    // Each prompt starts from an empty, overwritten entry, so a former password does not stay in
    // memory while the dialog waits.
    WipePassword();
    Show();
    return password_;
}

void HMACDlg::WipePassword() {
    // The whole buffer, also what a shorter entry left beyond the current length.
    password_.resize(password_.capacity());
    OPENSSL_cleanse(&password_[0], password_.size());
    password_.clear();
}

HMACDlgMac::HMACDlgMac(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit)
    : toolkit_(toolkit ? std::move(toolkit) : ::Platform::UI::CreateDialogToolkit()) {}

HMACDlgMac::~HMACDlgMac() = default;

int HMACDlgMac::Show() {
    QLOG("Show", "Entering function");
    ::Platform::UI::PasswordPromptView view;
    // Only kModeNew sets the repetition prompt and the mismatch message; every other mode gets the
    // single prompt.
    if (mode_ == kModeNew) {
        view.prompt = DialogMessages::kHmacNewPrompt;
        view.repeatPrompt = DialogMessages::kHmacRepeatPrompt;
        view.mismatchMessage = DialogMessages::kHmacMismatch;
    } else {
        view.prompt = DialogMessages::kHmacPrompt;
    }
    view.okButton = DialogMessages::kOk;
    view.cancelButton = DialogMessages::kCancel;
    view.text = text_;
    const bool confirmed = toolkit_->AskPassword(view, password_);
    QLOG("Show",
         confirmed ? "The password prompt was answered" : "The password prompt was cancelled");
    return confirmed ? 1 : 0;
}
