#pragma once

#include <future>
#include <memory>

#include "crypto/CRLDownloader.h"
#include "platform/ui/DialogToolkit.h"

namespace Crypto {

// The modal window shown while a CRL downloads on the worker thread. Main thread only.
class CRLProgressDialog {
public:
    CRLProgressDialog(const CRLProgressDialog&) = delete;
    CRLProgressDialog& operator=(const CRLProgressDialog&) = delete;
    virtual ~CRLProgressDialog();

    // True when the download ended (its result is ready), false when the user cancelled.
    virtual bool ShowDialog() = 0;

protected:
    CRLProgressDialog() = default;
};

// The progress window over the window layer: title message 501, label 502, button 169. It
// watches the download's future, which must outlive the dialog.
class CRLProgressDialogMac : public CRLProgressDialog {
public:
    enum : int { kTitle = 501, kLabel = 502, kCancelButton = 169 };

    // Over `toolkit` (null: CreateDialogToolkit()).
    explicit CRLProgressDialogMac(std::future<CRLStatusItem>& download,
                                  std::unique_ptr<::Platform::UI::DialogToolkit> toolkit = nullptr);
    ~CRLProgressDialogMac() override;

    bool ShowDialog() override;

private:
    std::future<CRLStatusItem>& download_;
    std::unique_ptr<::Platform::UI::DialogToolkit> toolkit_;
};

}  // namespace Crypto
