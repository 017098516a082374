#pragma once

#include <vector>

namespace Crypto {

// An incremental digest of one algorithm. Used on one thread at a time.
class Hash {
public:
    // The values are fixed; any other value (the type holds every int) selects SHA-1 where a
    // digest is made.
    enum HashType : int { MD5 = 0, SHA1 = 1, SHA256 = 2, SHA384 = 3, SHA512 = 4 };

    // Virtual so that the objects Crypto::Platform hands out can be deleted through this type.
    virtual ~Hash() = default;
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // Starts a new digest.
    virtual void Reset() = 0;
    // Adds `length` bytes at `data` (borrowed; null only with length 0).
    virtual void FeedData(const unsigned char* data, unsigned int length) = 0;
    // The digest of what was fed since Reset; empty on failure. A new digest needs Reset.
    virtual std::vector<unsigned char> GetData() = 0;

    HashType GetHashType() const { return type_; }

protected:
    explicit Hash(HashType type) : type_(type) {}

private:
    HashType type_;
};

}  // namespace Crypto
