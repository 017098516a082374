/*
 * Two RSA keys are equal when the other key has the same algorithm, modulus and exponent; null is
 * never equal.
 */
#include "crypto/PublicKeyRSA.h"

namespace Crypto {

bool PublicKeyRSA::IsEqual(PublicKey const* other) const {
    if (!other || other->GetAlgorithm() != GetAlgorithm()) return false;
    const auto* rsa = dynamic_cast<const PublicKeyRSA*>(other);
    return rsa && rsa->modulus == modulus && rsa->exponent == exponent;
}

}  // namespace Crypto
