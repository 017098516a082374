/*
 * Shows one certificate's time, chain and revocation checks. ShowDialog lends the certificate to
 * Show for the call only and clears it afterwards. The window-layer Show builds the three rows and
 * waits on the toolkit.
 */
#include "dialogs/StatusSigDlg.h"

#include <utility>

#include "dialogs/DialogSupport.h"
#include "support/Logger.h"

StatusSigDlg::~StatusSigDlg() = default;

int StatusSigDlg::ShowDialog(Crypto::Certificate* certificate, int32_t optionWord) {
    if (!certificate) return 0;
    certificate_ = certificate;
    optionWord_ = optionWord;
    const int answer = Show();
    // Reset so that no pointer to the caller's certificate outlives the call; Show relies on it
    // being set while it runs.
    certificate_ = nullptr;
    return answer;
}

StatusSigDlgMac::StatusSigDlgMac(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit)
    : toolkit_(toolkit ? std::move(toolkit) : ::Platform::UI::CreateDialogToolkit()) {}

StatusSigDlgMac::~StatusSigDlgMac() = default;

int StatusSigDlgMac::Show() {
    QLOG("Show", "Entering function");
    ::Platform::UI::CertificateStatusView view;
    view.title = DialogMessages::kStatusTitle;
    view.okButton = DialogMessages::kOk;
    view.rows = {
        DialogSupport::RowFromStatus(DialogSupport::kTimeRow, certificate_->TimeValidity()),
        DialogSupport::RowFromStatus(DialogSupport::kChainRow, certificate_->ChainValidity()),
        DialogSupport::RowFromStatus(DialogSupport::kRevocationRow, certificate_->CRLValidity()),
    };
    toolkit_->ShowCertificateStatus(view);
    return 7;
}
