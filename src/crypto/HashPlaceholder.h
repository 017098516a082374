#pragma once

#include <vector>

#include "crypto/Hash.h"

namespace Crypto {

// A digest computed elsewhere, handed on with its algorithm (to Certificate::SignHash).
// Reset and FeedData do nothing; GetData returns a copy of the bytes every time.
class HashPlaceholder : public Hash {
public:
    HashPlaceholder(HashType type, std::vector<unsigned char> digest);

    void Reset() override;
    void FeedData(const unsigned char* data, unsigned int length) override;
    std::vector<unsigned char> GetData() override;

private:
    std::vector<unsigned char> digest_;
};

}  // namespace Crypto
