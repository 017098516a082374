#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/DialogToolkit.h"

// The HMAC password prompt: asked when a signature made with an HMAC key is verified and
// the page gave no key. The platform-independent part holds the entry. The entry is a
// secret: it is never logged, recorded or shown, and it is wiped from memory before the
// next prompt and when the dialog ends. Main thread only.
class HMACDlg {
public:
    // Modes: the password of a signature to verify; a new password, entered twice.
    static constexpr int kModeVerify = 1;
    static constexpr int kModeNew = 2;

    virtual ~HMACDlg();
    HMACDlg(const HMACDlg&) = delete;
    HMACDlg& operator=(const HMACDlg&) = delete;

    // Asks for the password in `mode`, showing `text` (null keeps the former one; never a
    // secret) and returns the entry: empty when nothing was entered or the prompt was
    // cancelled. The text returned belongs to the dialog and is valid until the next
    // ShowDialog or the dialog's end.
    const std::string& ShowDialog(int mode, int32_t optionWord, const char* text);

protected:
    HMACDlg() = default;

    // Asks and stores the entry in password_; 1 when confirmed, 0 when cancelled.
    virtual int Show() = 0;
    // Overwrites the entry's memory, then empties it.
    void WipePassword();

    int32_t optionWord_ = 0;
    int mode_ = kModeVerify;
    std::string password_;
    std::string text_;
};

// The prompt over the window layer: message 164 for mode 1; for mode 2 messages 179 and
// 180 (entry and repetition). Any other mode asks as mode 1.
class HMACDlgMac : public HMACDlg {
public:
    // Over `toolkit` (null: CreateDialogToolkit()).
    explicit HMACDlgMac(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit = nullptr);
    ~HMACDlgMac() override;

protected:
    int Show() override;

private:
    std::unique_ptr<::Platform::UI::DialogToolkit> toolkit_;
};
