/*
 * Chooses the public-key class by the OpenSSL key's base type: DSA gives a new PublicKeyDSSMac and
 * RSA a new PublicKeyRSAMac, returned to the caller. No key, or any other type, gives null.
 */
#include "crypto/mac/PublicKeyFactoryMac.h"

#include "crypto/mac/KeyNumbers.h"
#include "crypto/mac/PublicKeyDSSMac.h"
#include "crypto/mac/PublicKeyRSAMac.h"

namespace Crypto {

PublicKey* PublicKeyFactoryMac::CreatePublicKey(Certificate* certificate) const {
    const EVP_PKEY* key = KeyNumbers::KeyOf(certificate);
    if (!key) return nullptr;
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_DSA:
            return new PublicKeyDSSMac(certificate);
        case EVP_PKEY_RSA:
            return new PublicKeyRSAMac(certificate);
        default:
            return nullptr;
    }
}

}  // namespace Crypto
