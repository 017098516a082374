/*
 * Holds the process-wide CRL source behind a mutex; both statics are created on first use.
 */
#include "crypto/CRLSource.h"

#include <mutex>
#include <utility>

namespace Crypto {

namespace {

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CRLSource>& installedSource() {
    static std::shared_ptr<CRLSource> source;
    return source;
}

}  // namespace

void CRLSource::Install(std::shared_ptr<CRLSource> source) {
    std::lock_guard<std::mutex> lock(sourceMutex());
    installedSource() = std::move(source);
}

std::shared_ptr<CRLSource> CRLSource::Installed() {
    std::lock_guard<std::mutex> lock(sourceMutex());
    // Returns a shared_ptr copy, so the caller keeps the source alive even if Install replaces it
    // meanwhile.
    return installedSource();
}

}  // namespace Crypto
