#pragma once

#include <openssl/evp.h>

#include "crypto/BigInteger.h"

namespace Crypto {

class Certificate;

// Reads the numbers of certificates' public keys for the key classes of this folder.
class KeyNumbers {
public:
    // The public key of a parsed CertificateMac (owned by the certificate), else null.
    static EVP_PKEY* KeyOf(Certificate* certificate);
    // The key parameter `name` (an OSSL_PKEY_PARAM_* name) as the key classes store numbers:
    // its big-endian bytes taken as a positive little-endian magnitude. False when absent.
    static bool Read(const EVP_PKEY* key, const char* name, BigInteger& out);
};

}  // namespace Crypto
