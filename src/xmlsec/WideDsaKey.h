#pragma once
// A DSA public key whose signatures may have any size of q. The library's OpenSSL DSA key
// reads only 40-byte values (160-bit q), so DSA 2048/3072 with a 256-bit q (FIPS 186-3,
// dsa-sha256) fails with "Signature Length incorrect"; this key splits the value in two
// halves of the size of q and lets OpenSSL verify the digest. Everything else is the
// library's key. One thread at a time.
#include <openssl/evp.h>

#include <memory>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyDSA.hpp>

#include "support/OpenSslHandles.h"

class WideDsaKey : public OpenSSLCryptoKeyDSA {
public:
    // Over `key` (a DSA key; borrowed, a reference is taken).
    explicit WideDsaKey(EVP_PKEY* key);

    XSECCryptoKey* clone() const override;

    bool verifyBase64Signature(unsigned char* hashBuf, unsigned int hashLen, char* base64Signature,
                               unsigned int sigLen) const override;

private:
    OpenSsl::EvpPkeyPtr key_;
};
