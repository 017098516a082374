/*
 * Keeps the list of checked timestamp signatures and hands out the crypto platform, making one on
 * first demand and owning it until a caller supplies its own.
 */
#include "xades/Env.h"

#include <algorithm>

#include "crypto/mac/PlatformMac.h"

namespace XAdES {

Env::Env() = default;

Env::~Env() = default;

void Env::AddCheckedSignature(xercesc::DOMElement* signature) { checked_.push_back(signature); }

bool Env::IsElementInStack(const xercesc::DOMElement* element) const {
    // Linear search; null never counts as checked, even if null was recorded.
    return element != nullptr &&
           std::find(checked_.begin(), checked_.end(), element) != checked_.end();
}

void Env::SetCryptoPlatform(Crypto::Platform* platform) {
    // Its own platform handed back stays its own, or it would dangle.
    if (platform == nullptr || platform == ownedPlatform_.get()) return;
    ownedPlatform_.reset();
    platform_ = platform;
}

Crypto::Platform* Env::GetCryptoPlatform() {
    if (platform_ == nullptr) {
        // Made only on first demand; SetCryptoPlatform with another platform deletes it.
        ownedPlatform_ = std::make_unique<Crypto::PlatformMac>();
        platform_ = ownedPlatform_.get();
    }
    return platform_;
}

}  // namespace XAdES
