#pragma once

#include <boost/thread/thread.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "crypto/CRLSource.h"
#include "platform/ui/DialogToolkit.h"

// The CRL source of the plug-in: downloads from the certificate's distribution points on a
// worker thread while the progress window is shown; the user may cancel.
//
// After a cancel the worker is interrupted and left to end at its next interruption point;
// it owns copies of everything it uses (certificate, settings, check). The source keeps
// such workers and joins them when it is destroyed, so none outlives the module.
class CRLDownloadSource : public Crypto::CRLSource {
public:
    using ToolkitFactory = std::function<std::unique_ptr<::Platform::UI::DialogToolkit>()>;

    // Each download's window comes from `toolkits` (default: CreateDialogToolkit).
    explicit CRLDownloadSource(ToolkitFactory toolkits = ::Platform::UI::CreateDialogToolkit);
    ~CRLDownloadSource() override;

    // Main thread only.
    bool Fetch(Crypto::CertificateMac& certificate, const Crypto::CRLCheck& check,
               std::vector<unsigned char>& out) override;

private:
    // Joins the abandoned workers that have ended.
    void ReapWorkers();

    ToolkitFactory toolkits_;
    std::mutex mutex_;
    std::vector<boost::thread> abandoned_;
};
