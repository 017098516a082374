/*
 * Two DSA keys are equal when the other key has the same algorithm and the same p, q, g and y.
 */
#include "crypto/PublicKeyDSS.h"

namespace Crypto {

bool PublicKeyDSS::IsEqual(PublicKey const* other) const {
    if (!other || other->GetAlgorithm() != GetAlgorithm()) return false;
    const auto* dss = dynamic_cast<const PublicKeyDSS*>(other);
    return dss && dss->p == p && dss->q == q && dss->g == g && dss->y == y;
}

}  // namespace Crypto
