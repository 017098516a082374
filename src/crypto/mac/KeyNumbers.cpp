/*
 * Reads public-key numbers from a CertificateMac's parsed X509. OpenSSL gives each parameter as a
 * BIGNUM, whose big-endian bytes become a positive BigInteger.
 */
#include "crypto/mac/KeyNumbers.h"

#include <openssl/bn.h>

#include <memory>
#include <vector>

#include "crypto/BigIntegerUtils.h"
#include "crypto/mac/CertificateMac.h"
#include "support/OpenSslHandles.h"

namespace Crypto {

namespace {}  // namespace

EVP_PKEY* KeyNumbers::KeyOf(Certificate* certificate) {
    // Other Certificate implementations, and certificates whose bytes did not parse, give null.
    const auto* mac = dynamic_cast<const CertificateMac*>(certificate);
    const X509* x509 = mac ? mac->GetX509() : nullptr;
    // The get0 form returns the key without a new reference, so the caller must not free it.
    return x509 ? X509_get0_pubkey(x509) : nullptr;
}

bool KeyNumbers::Read(const EVP_PKEY* key, const char* name, BigInteger& out) {
    BIGNUM* raw = nullptr;
    // On success OpenSSL allocates the BIGNUM and the caller owns it, hence the BignumPtr below.
    if (!key || EVP_PKEY_get_bn_param(key, name, &raw) != 1 || !raw) return false;
    const OpenSsl::BignumPtr number(raw);
    // Minimal length: an exponent of 65537 gives the three bytes 01 00 01.
    std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(number.get())));
    BN_bn2bin(number.get(), bytes.data());
    out = dataToBigInteger(bytes.data(), static_cast<BigInteger::Index>(bytes.size()),
                           BigInteger::positive);
    return true;
}

}  // namespace Crypto
