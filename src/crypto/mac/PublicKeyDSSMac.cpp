/*
 * Fills the DSA numbers p, q, g and y of a PublicKeyDSS from the certificate's OpenSSL key. A null
 * certificate or one of another algorithm assigns nothing.
 */
#include "crypto/mac/PublicKeyDSSMac.h"

#include <openssl/core_names.h>

#include "crypto/Certificate.h"
#include "crypto/mac/KeyNumbers.h"

namespace Crypto {

PublicKeyDSSMac::PublicKeyDSSMac(Certificate* certificate) {
    if (!certificate || certificate->GetAlgorithm() != DSA) return;
    const EVP_PKEY* key = KeyNumbers::KeyOf(certificate);
    BigInteger numbers[4];
    // All four numbers are read into temporaries first, so a failed read of any one assigns none
    // of them.
    if (KeyNumbers::Read(key, OSSL_PKEY_PARAM_FFC_P, numbers[0]) &&
        KeyNumbers::Read(key, OSSL_PKEY_PARAM_FFC_Q, numbers[1]) &&
        KeyNumbers::Read(key, OSSL_PKEY_PARAM_FFC_G, numbers[2]) &&
        KeyNumbers::Read(key, OSSL_PKEY_PARAM_PUB_KEY, numbers[3])) {
        p = numbers[0];
        q = numbers[1];
        g = numbers[2];
        y = numbers[3];
    }
}

}  // namespace Crypto
