/*
 * Runs a CRL download on a boost worker thread while a modal progress window watches its future.
 * Fetch reaps finished abandoned workers, starts the task, shows the dialog and moves the
 * downloaded bytes into the output. A cancel keeps the interrupted worker in abandoned_ instead of
 * detaching it. mutex_ guards that list for Fetch, ReapWorkers and the destructor.
 */
#include "dialogs/CRLDownloadSource.h"

#include <future>
#include <utility>

#include "crypto/mac/CRLDownloaderMac.h"
#include "crypto/mac/CRLSettings.h"
#include "dialogs/CRLProgressDialog.h"
#include "support/Logger.h"

CRLDownloadSource::CRLDownloadSource(ToolkitFactory toolkits) : toolkits_(std::move(toolkits)) {}

// Holding the lock, this interrupts and joins each remaining worker, so destruction waits until
// every abandoned download has ended.
CRLDownloadSource::~CRLDownloadSource() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (boost::thread& worker : abandoned_) {
        worker.interrupt();
        worker.join();
    }
}

void CRLDownloadSource::ReapWorkers() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = abandoned_.begin(); it != abandoned_.end();) {
        // A zero timeout only polls: finished threads are joined and erased, and running ones stay
        // for a later call.
        if (it->try_join_for(boost::chrono::milliseconds(0))) {
            it = abandoned_.erase(it);
        } else {
            ++it;
        }
    }
}

bool CRLDownloadSource::Fetch(Crypto::CertificateMac& certificate, const Crypto::CRLCheck& check,
                              std::vector<unsigned char>& out) {
    out.clear();
    ReapWorkers();
    auto downloader = std::make_shared<Crypto::CRLDownloaderMac>(
        &certificate, Crypto::CRLSettings::Load(), check);
    // Shared ownership lets the worker's lambda keep the task and the downloader alive after a
    // cancel has returned from Fetch.
    auto task = std::make_shared<std::packaged_task<Crypto::CRLStatusItem()>>(
        [downloader] { return downloader->Download(); });
    std::future<Crypto::CRLStatusItem> future = task->get_future();
    boost::thread worker([task] { (*task)(); });

    Crypto::CRLProgressDialogMac dialog(future, toolkits_());
    if (!dialog.ShowDialog()) {
        QLOG("DownloadCRL", "The CRL download was cancelled");
        worker.interrupt();
        std::lock_guard<std::mutex> lock(mutex_);
        abandoned_.push_back(std::move(worker));
        return false;
    }
    // The dialog answers true only once the future is ready, so this join only waits for the
    // thread to return.
    worker.join();
    try {
        // get rethrows any exception the download threw inside the packaged task, and the catch
        // below turns it into false.
        Crypto::CRLStatusItem item = future.get();
        if (!item.success || !item.crl || item.crl->empty()) return false;
        out = std::move(*item.crl);
        return true;
    } catch (...) {
        QLOG("DownloadCRL", "The CRL download failed with an exception");
        return false;
    }
}
