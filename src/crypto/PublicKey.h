#pragma once

namespace Crypto {

// A certificate's public key as numbers, for comparing keys named in a signature's KeyInfo
// with the keys of stored certificates.
class PublicKey {
public:
    enum Algorithm { RSA = 0, DSA = 1 };

    virtual ~PublicKey() = default;
    PublicKey(const PublicKey&) = delete;
    PublicKey& operator=(const PublicKey&) = delete;

    // False for null or a key of another algorithm; else true when every number (sign and
    // magnitude) is equal. `other` is borrowed.
    virtual bool IsEqual(PublicKey const* other) const = 0;

    int GetAlgorithm() const { return algorithm_; }

protected:
    explicit PublicKey(int algorithm) : algorithm_(algorithm) {}

private:
    int algorithm_;
};

}  // namespace Crypto
