#pragma once

#include "crypto/BigInteger.h"
#include "crypto/PublicKey.h"

namespace Crypto {

// A DSA public key: domain parameters p, q, g and the public value y, stored as
// PublicKeyRSA stores its numbers.
class PublicKeyDSS : public PublicKey {
public:
    PublicKeyDSS() : PublicKey(DSA) {}

    bool IsEqual(PublicKey const* other) const override;

    BigInteger p;
    BigInteger q;
    BigInteger g;
    BigInteger y;
};

}  // namespace Crypto
