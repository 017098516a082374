#pragma once

#include "crypto/BigInteger.h"
#include "crypto/PublicKey.h"

namespace Crypto {

// An RSA public key. Each number holds the key number's big-endian bytes read as a
// little-endian magnitude (byte-reversed), so that Certificate::BigIntegerToByteBuffer gives
// the big-endian bytes back; zero when not filled.
class PublicKeyRSA : public PublicKey {
public:
    PublicKeyRSA() : PublicKey(RSA) {}

    bool IsEqual(PublicKey const* other) const override;

    BigInteger modulus;
    BigInteger exponent;
};

}  // namespace Crypto
