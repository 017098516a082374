#pragma once

#include <memory>
#include <vector>

#include "crypto/Hash.h"
#include "platform/keystore/KeyStore.h"

namespace Crypto {

// A digest made by the platform's digest service (CSSMEngine). Without a digest context
// (the algorithm was unavailable) it yields empty digests.
class HashMac : public Hash {
public:
    // Ready for data (calls Reset).
    explicit HashMac(HashType type);
    ~HashMac() override;

    void Reset() override;
    void FeedData(const unsigned char* data, unsigned int length) override;
    // 16, 20, 32, 48 or 64 bytes; empty without a context, on failure, or when called again
    // without Reset.
    std::vector<unsigned char> GetData() override;

private:
    std::unique_ptr<::Platform::Digest> context_;
};

}  // namespace Crypto
