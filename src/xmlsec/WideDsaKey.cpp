/*
 * Verifies DSA signatures whose r and s have the size of q. The base64 value is decoded and split
 * into two halves of that size, re-encoded as a DER DSA-Sig-Value, and checked by OpenSSL against
 * the given digest. key_ holds its own reference to the EVP_PKEY, which clones share.
 */
#include "xmlsec/WideDsaKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dsa.h>

#include <vector>
#include <xsec/enc/XSECCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "support/OpenSslHandles.h"

namespace {

EVP_PKEY* Retained(EVP_PKEY* key) {
    // Takes a reference of its own, so key_ can release it independently of the caller's reference
    // and of the base class.
    EVP_PKEY_up_ref(key);
    return key;
}

std::vector<unsigned char> DecodeBase64(const char* text, unsigned int length) {
    std::unique_ptr<XSECCryptoBase64> base64(XSECPlatformUtils::g_cryptoProvider->base64());
    // Decoded base64 is never longer than its text; the three extra bytes leave room for
    // decodeFinish.
    std::vector<unsigned char> out(length + 3);
    base64->decodeInit();
    unsigned int n = base64->decode(reinterpret_cast<const unsigned char*>(text), length,
                                    out.data(), static_cast<unsigned int>(out.size()));
    n += base64->decodeFinish(out.data() + n, static_cast<unsigned int>(out.size() - n));
    out.resize(n);
    return out;
}

// The size of q in bytes; 0 when the key has none.
int QBytes(EVP_PKEY* key) {
    BIGNUM* q = nullptr;
    if (!EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_FFC_Q, &q)) return 0;
    const int bytes = BN_num_bytes(q);
    BN_free(q);
    return bytes;
}

// The DER DSA-Sig-Value of r and s, each `half` bytes of `value`; empty on failure.
std::vector<unsigned char> DerSignature(const std::vector<unsigned char>& value, int half) {
    OpenSsl::DsaSigPtr sig(DSA_SIG_new());
    BIGNUM* r = BN_bin2bn(value.data(), half, nullptr);
    BIGNUM* s = BN_bin2bn(value.data() + half, half, nullptr);
    // DSA_SIG_set0 takes r and s only on success, so they are freed here on failure; freeing a
    // null BIGNUM does nothing.
    if (!sig || !r || !s || !DSA_SIG_set0(sig.get(), r, s)) {
        BN_free(r);
        BN_free(s);
        return {};
    }
    unsigned char* der = nullptr;
    const int length = i2d_DSA_SIG(sig.get(), &der);
    if (length <= 0) return {};
    std::vector<unsigned char> out(der, der + length);
    OPENSSL_free(der);
    return out;
}

}  // namespace

WideDsaKey::WideDsaKey(EVP_PKEY* key) : OpenSSLCryptoKeyDSA(key), key_(Retained(key)) {}

XSECCryptoKey* WideDsaKey::clone() const { return new WideDsaKey(key_.get()); }

bool WideDsaKey::verifyBase64Signature(unsigned char* hashBuf, unsigned int hashLen,
                                       char* base64Signature, unsigned int sigLen) const {
    const std::vector<unsigned char> value = DecodeBase64(base64Signature, sigLen);
    const int half = QBytes(key_.get());
    // The value must be exactly r followed by s: for a 256-bit q, half is 32 and the value 64
    // bytes; for a 160-bit q, 20 and 40.
    if (half == 0 || value.size() != static_cast<std::size_t>(2 * half)) return false;
    const std::vector<unsigned char> der = DerSignature(value, half);
    if (der.empty()) return false;
    OpenSsl::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
           EVP_PKEY_verify(ctx.get(), der.data(), der.size(), hashBuf, hashLen) == 1;
}
