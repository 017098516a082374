#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/keystore/KeySource.h"
#include "platform/ui/DialogToolkit.h"

// The password or PIN prompt of a locked private key, over the window layer: the key store
// asks it when an operation needs such a key. It names the identity and where the key lives,
// says so when the entry before was wrong, and offers to remember the entry until the module
// is unloaded (the browser session): remembered entries live in this object's memory only and
// are wiped when forgotten or when the object ends. Entries are never logged or written.
// Main thread only (the thread of the operations).
class KeyPasswordDlg : public ::Platform::KeySecretPrompt {
public:
    // Over `toolkit` (null: CreateDialogToolkit() for every question, so that the window
    // layer follows the environment of the moment).
    explicit KeyPasswordDlg(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit = nullptr);
    ~KeyPasswordDlg() override;

    bool Ask(const ::Platform::KeyLocation& location, const std::string& label, int attempt,
             ::Platform::SecretText& secret) override;
    void Forget(const ::Platform::KeyLocation& location, const std::string& label) override;

private:
    using Key = std::pair<std::string, std::string>;  // location text, identity label

    std::unique_ptr<::Platform::UI::DialogToolkit> toolkit_;
    std::map<Key, std::unique_ptr<::Platform::SecretText>> remembered_;
};
