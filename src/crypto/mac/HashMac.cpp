/*
 * Computes digests through a digest context from CSSMEngine, chosen by the hash type. The context
 * is created lazily in Reset and reused across later Resets. A failed reset drops it, so digests
 * come out empty until the next Reset makes a new one.
 */
#include "crypto/mac/HashMac.h"

#include "crypto/CryptoUtils.h"
#include "crypto/mac/CSSMEngine.h"

namespace Crypto {

namespace {

// The largest digest (SHA-512).
const size_t kMaxDigest = 64;

}  // namespace

HashMac::HashMac(HashType type) : Hash(type) { Reset(); }

HashMac::~HashMac() = default;

void HashMac::Reset() {
    if (context_) {
        if (!context_->Reset()) context_.reset();
        return;
    }
    context_ = CSSMEngine::Get()->CreateDigest(CryptoUtils::HashTypeToAlgo(GetHashType()));
}

void HashMac::FeedData(const unsigned char* data, unsigned int length) {
    // Null data with a non-zero length is ignored. A zero-length feed is still passed on.
    if (!context_ || (!data && length != 0)) return;
    context_->Update(data, length);
}

std::vector<unsigned char> HashMac::GetData() {
    if (!context_) return {};
    std::vector<unsigned char> digest = context_->Finish();
    // Anything longer than SHA-512's 64 bytes is discarded and reported as empty.
    if (digest.size() > kMaxDigest) digest.clear();
    return digest;
}

}  // namespace Crypto
