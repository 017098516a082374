/*
 * Keeps one lazily created CSSMEngine in a function-local slot guarded by a mutex. Get creates it
 * on the first call and Release destroys it; a later Get creates a new one. Each instance owns its
 * own key store, which makes the digests.
 */
#include "crypto/mac/CSSMEngine.h"

#include <mutex>

#include "support/Logger.h"

namespace Crypto {

namespace {

std::mutex& engineMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<CSSMEngine>& engineSlot() {
    static std::unique_ptr<CSSMEngine> slot;
    return slot;
}

}  // namespace

CSSMEngine::CSSMEngine() : service_(::Platform::CreateKeyStore()) {
    QLOG("CSSMEngine", "*** Constructor, object %p", static_cast<void*>(this));
}

CSSMEngine::~CSSMEngine() {
    QLOG("~CSSMEngine", "*** Destructor, object %p", static_cast<void*>(this));
}

CSSMEngine* CSSMEngine::Get() {
    std::lock_guard<std::mutex> lock(engineMutex());
    std::unique_ptr<CSSMEngine>& slot = engineSlot();
    // Creating the engine inside the lock means concurrent first calls build only one instance.
    if (!slot) slot.reset(new CSSMEngine());
    return slot.get();
}

void CSSMEngine::Release() {
    std::lock_guard<std::mutex> lock(engineMutex());
    engineSlot().reset();
}

std::unique_ptr<::Platform::Digest> CSSMEngine::CreateDigest(::Platform::DigestType type) const {
    return service_->CreateDigest(type);
}

}  // namespace Crypto
