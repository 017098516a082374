/*
 * Shows the progress window of a CRL download and tells whether the download ended, with the
 * window layer polling a readiness check on the download's future.
 */
#include "dialogs/CRLProgressDialog.h"

#include <chrono>
#include <utility>

namespace Crypto {

CRLProgressDialog::~CRLProgressDialog() = default;

CRLProgressDialogMac::CRLProgressDialogMac(std::future<CRLStatusItem>& download,
                                           std::unique_ptr<::Platform::UI::DialogToolkit> toolkit)
    : download_(download),
      toolkit_(toolkit ? std::move(toolkit) : ::Platform::UI::CreateDialogToolkit()) {}

CRLProgressDialogMac::~CRLProgressDialogMac() = default;

bool CRLProgressDialogMac::ShowDialog() {
    ::Platform::UI::ProgressView view;
    view.title = kTitle;
    view.label = kLabel;
    view.cancelButton = kCancelButton;
    // Never blocks: an invalid future, or one still running, counts as not ready.
    const auto ready = [this] {
        return download_.valid() &&
               download_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    // A true from the window counts only if the future is ready by then, so a window closed before
    // the download ends reads as a cancel.
    return toolkit_->ShowProgress(view, ready) && ready();
}

}  // namespace Crypto
