#pragma once

#include <cstdint>
#include <memory>

#include "crypto/Certificate.h"
#include "platform/ui/DialogToolkit.h"

// The certificate status window shown at the end of signing, encryption and decryption when
// the page asks for it (QVEX_OPTION_SHOW_STATUS): time validity, chain trust and revocation
// of one certificate. The platform-independent part. Main thread only.
class StatusSigDlg {
public:
    virtual ~StatusSigDlg();
    StatusSigDlg(const StatusSigDlg&) = delete;
    StatusSigDlg& operator=(const StatusSigDlg&) = delete;

    // Shows the status of `certificate` (borrowed for the call) and returns Show's answer;
    // a null certificate shows nothing and gives 0.
    int ShowDialog(Crypto::Certificate* certificate, int32_t optionWord);

protected:
    StatusSigDlg() = default;

    // Shows the window until the user closes it.
    virtual int Show() = 0;

    int32_t optionWord_ = 0;
    Crypto::Certificate* certificate_ = nullptr;  // borrowed during ShowDialog
};

// The status window over the window layer: a row for each check (passed, failed, unknown;
// any other value leaves its row empty). Show returns 7.
class StatusSigDlgMac : public StatusSigDlg {
public:
    // Over `toolkit` (null: CreateDialogToolkit()).
    explicit StatusSigDlgMac(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit = nullptr);
    ~StatusSigDlgMac() override;

protected:
    int Show() override;

private:
    std::unique_ptr<::Platform::UI::DialogToolkit> toolkit_;
};
