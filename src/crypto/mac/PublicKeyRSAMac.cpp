/*
 * Copies the RSA modulus and public exponent of the certificate's OpenSSL key into a PublicKeyRSA.
 * Both are read into locals and assigned only when both reads succeed.
 */
#include "crypto/mac/PublicKeyRSAMac.h"

#include <openssl/core_names.h>

#include "crypto/Certificate.h"
#include "crypto/mac/KeyNumbers.h"

namespace Crypto {

PublicKeyRSAMac::PublicKeyRSAMac(Certificate* certificate) {
    if (!certificate || certificate->GetAlgorithm() != RSA) return;
    const EVP_PKEY* key = KeyNumbers::KeyOf(certificate);
    BigInteger n;
    BigInteger e;
    if (KeyNumbers::Read(key, OSSL_PKEY_PARAM_RSA_N, n) &&
        KeyNumbers::Read(key, OSSL_PKEY_PARAM_RSA_E, e)) {
        modulus = n;
        exponent = e;
    }
}

}  // namespace Crypto
