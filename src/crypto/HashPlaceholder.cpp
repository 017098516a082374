/*
 * Carries a fixed digest: the constructor moves the bytes in, Reset and FeedData ignore their
 * input, and GetData copies the bytes out.
 */
#include "crypto/HashPlaceholder.h"

#include <utility>

namespace Crypto {

HashPlaceholder::HashPlaceholder(HashType type, std::vector<unsigned char> digest)
    : Hash(type), digest_(std::move(digest)) {}

void HashPlaceholder::Reset() {}

void HashPlaceholder::FeedData(const unsigned char*, unsigned int) {}

std::vector<unsigned char> HashPlaceholder::GetData() { return digest_; }

}  // namespace Crypto
