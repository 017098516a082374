/*
 * Answers the key store's request for a locked key's password. Ask first returns an entry
 * remembered under the pair of location text and identity label. Otherwise it shows the toolkit's
 * prompt and, when the user ticks remember, keeps a second copy in remembered_. Forget drops that
 * copy.
 */
#include "dialogs/KeyPasswordDlg.h"

#include "dialogs/DialogSupport.h"
#include "support/Logger.h"

KeyPasswordDlg::KeyPasswordDlg(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit)
    : toolkit_(std::move(toolkit)) {}

KeyPasswordDlg::~KeyPasswordDlg() = default;

bool KeyPasswordDlg::Ask(const ::Platform::KeyLocation& location, const std::string& label,
                         int attempt, ::Platform::SecretText& secret) {
    QLOG("Ask", "Entering function");
    // Cleared first, so a cancelled prompt leaves the caller with no secret.
    secret.Clear();
    const Key key{DialogSupport::KeyLocationText(location), label};
    const auto known = remembered_.find(key);
    if (known != remembered_.end()) {
        secret.Assign(known->second->Text().data(), known->second->Text().size());
        QLOG("Ask", "The key password remembered for this session is used");
        return true;
    }
    ::Platform::UI::KeyPasswordView view;
    view.title = DialogMessages::kKeyPasswordTitle;
    view.prompt = DialogMessages::kKeyPasswordPrompt;
    view.wrongEntry = DialogMessages::kKeyPasswordWrong;
    view.rememberLabel = DialogMessages::kKeyPasswordRemember;
    view.okButton = DialogMessages::kOk;
    view.cancelButton = DialogMessages::kCancel;
    view.identity = label;
    view.location = key.first;
    view.attempt = attempt;
    // Without an injected toolkit, a fresh one is made for this question only and released when
    // Ask returns.
    std::unique_ptr<::Platform::UI::DialogToolkit> fresh;
    ::Platform::UI::DialogToolkit* toolkit = toolkit_.get();
    if (!toolkit) {
        fresh = ::Platform::UI::CreateDialogToolkit();
        toolkit = fresh.get();
    }
    std::string entry;
    bool remember = false;
    const bool confirmed = toolkit->AskKeyPassword(view, entry, remember);
    if (confirmed) {
        secret.Assign(entry.data(), entry.size());
        if (remember) {
            auto kept = std::make_unique<::Platform::SecretText>();
            kept->Assign(entry.data(), entry.size());
            // A repeated remember for the same key replaces the earlier copy.
            remembered_[key] = std::move(kept);
        }
    }
    ::Platform::WipeText(entry);
    QLOG("Ask", confirmed ? "The key password prompt was answered"
                          : "The key password prompt was cancelled");
    return confirmed;
}

void KeyPasswordDlg::Forget(const ::Platform::KeyLocation& location, const std::string& label) {
    remembered_.erase(Key{DialogSupport::KeyLocationText(location), label});
}
