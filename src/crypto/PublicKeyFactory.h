#pragma once

namespace Crypto {

class Certificate;
class PublicKey;

// Reads the public key of a certificate as numbers.
class PublicKeyFactory {
public:
    virtual ~PublicKeyFactory() = default;

    // A new key owned by the caller; null when the certificate (borrowed, may be null) has
    // no readable RSA or DSA key.
    virtual PublicKey* CreatePublicKey(Certificate* certificate) const = 0;

protected:
    PublicKeyFactory() = default;
};

}  // namespace Crypto
