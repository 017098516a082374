/*
 * Implements the crypto provider that the library uses for every key, digest and codec object it
 * creates. Most factories construct one of the library's OpenSSL classes through Make, which turns
 * construction exceptions into XSECException. The remaining calls go to the embedded openssl_
 * provider. keyDER is the one routing decision: raw DER holding a DSA key becomes a WideDsaKey,
 * and anything else, base64 input included, goes to the library's OpenSSL path.
 */
#include "xmlsec/MacCryptoProvider.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>
#include <new>
#include <utility>
#include <xsec/enc/OpenSSL/OpenSSLCryptoHash.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoHashHMAC.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyDSA.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyEC.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyHMAC.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoSymmetricKey.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoX509.hpp>
#include <xsec/enc/XSCrypt/XSCryptCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/framework/XSECException.hpp>

#include "support/OpenSslHandles.h"
#include "xmlsec/MacKeyRSA.h"
#include "xmlsec/WideDsaKey.h"

namespace {

const XMLCh kProviderName[] = u"MacOSXProvider";

// The library's allocation convention, with a crypto failure reported as a provider error.
template <typename T, typename... Args>
T* Make(Args&&... args) {
    // Only the two exception types caught here are translated; any other exception passes through
    // unchanged.
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const XSECCryptoException& e) {
        throw XSECException(XSECException::CryptoProviderError, e.getMsg());
    } catch (const std::bad_alloc&) {
        throw XSECException(XSECException::MemoryAllocationFail);
    }
}

// Shared filter for hash and HMAC. Any type outside these six returns null instead of reaching the
// OpenSSL class constructor.
bool IsDigest(XSECCryptoHash::HashType type) {
    switch (type) {
        case XSECCryptoHash::HASH_SHA1:
        case XSECCryptoHash::HASH_MD5:
        case XSECCryptoHash::HASH_SHA224:
        case XSECCryptoHash::HASH_SHA256:
        case XSECCryptoHash::HASH_SHA384:
        case XSECCryptoHash::HASH_SHA512:
            return true;
        default:
            return false;
    }
}

}  // namespace

MacCryptoProvider::MacCryptoProvider() {
    // The configuration file is left to OpenSSL's default: declining it here would switch it
    // off for the whole process (the key store and URL downloads included).
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS |
                            OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                        nullptr);
}

// OpenSSL 3 frees its tables at process exit; cleaning up here would leave it unusable for the
// rest of the process (and for a provider installed again later).
MacCryptoProvider::~MacCryptoProvider() { ERR_clear_error(); }

// The largest digest size comes from the embedded library provider.
unsigned int MacCryptoProvider::getMaxHashSize() const { return openssl_.getMaxHashSize(); }

XSECCryptoHash* MacCryptoProvider::hash(XSECCryptoHash::HashType type) const {
    // A null return signals an unsupported type; nothing is thrown.
    return IsDigest(type) ? Make<OpenSSLCryptoHash>(type) : nullptr;
}

XSECCryptoHash* MacCryptoProvider::HMAC(XSECCryptoHash::HashType type) const {
    return IsDigest(type) ? Make<OpenSSLCryptoHashHMAC>(type) : nullptr;
}

XSECCryptoKeyHMAC* MacCryptoProvider::keyHMAC() const { return Make<OpenSSLCryptoKeyHMAC>(); }

XSECCryptoBase64* MacCryptoProvider::base64() const { return Make<XSCryptCryptoBase64>(); }

XSECCryptoKeyDSA* MacCryptoProvider::keyDSA() const { return Make<OpenSSLCryptoKeyDSA>(); }

XSECCryptoKeyRSA* MacCryptoProvider::keyRSA() const { return Make<MacKeyRSA>(); }

XSECCryptoKeyEC* MacCryptoProvider::keyEC() const { return Make<OpenSSLCryptoKeyEC>(); }

XSECCryptoKey* MacCryptoProvider::keyDER(const char* buf, unsigned long buflen, bool base64) const {
    if (!base64) {
        // d2i_PUBKEY advances its own copy of the pointer, so the fallback below still receives
        // buf from its first byte.
        const unsigned char* at = reinterpret_cast<const unsigned char*>(buf);
        const OpenSsl::EvpPkeyPtr key(d2i_PUBKEY(nullptr, &at, static_cast<long>(buflen)));
        // A key that fails to parse, or parses as another type, falls through to the library
        // provider, which reads the same bytes again. Base64 input never reaches this branch.
        if (key && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_DSA)
            return Make<WideDsaKey>(key.get());
    }
    return openssl_.keyDER(buf, buflen, base64);
}

XSECCryptoX509* MacCryptoProvider::X509() const { return Make<OpenSSLCryptoX509>(); }

bool MacCryptoProvider::algorithmSupported(XSECCryptoSymmetricKey::SymmetricKeyType alg) const {
    switch (alg) {
        case XSECCryptoSymmetricKey::KEY_3DES_192:
        case XSECCryptoSymmetricKey::KEY_AES_128:
        case XSECCryptoSymmetricKey::KEY_AES_192:
        case XSECCryptoSymmetricKey::KEY_AES_256:
            return true;
        default:
            return false;
    }
}

bool MacCryptoProvider::algorithmSupported(XSECCryptoHash::HashType alg) const {
    return alg == XSECCryptoHash::HASH_SHA1 || alg == XSECCryptoHash::HASH_MD5;
}

XSECCryptoSymmetricKey* MacCryptoProvider::keySymmetric(
    XSECCryptoSymmetricKey::SymmetricKeyType alg) const {
    return Make<OpenSSLCryptoSymmetricKey>(alg);
}

// Raises XSECCryptoException directly, not through Make, so callers see a crypto exception rather
// than a provider error.
unsigned int MacCryptoProvider::getRandom(unsigned char* buffer, unsigned int numOctets) const {
    if (RAND_status() != 1) {
        throw XSECCryptoException(
            XSECCryptoException::GeneralError,
            "MacCryptoProvider::getRandom - OpenSSL random not properly initialised");
    }
    // RAND_bytes takes an int count, so anything above INT_MAX is refused instead of being cut by
    // the cast. A count of 0 returns 0.
    if (numOctets > INT_MAX || RAND_bytes(buffer, static_cast<int>(numOctets)) != 1) {
        throw XSECCryptoException(XSECCryptoException::GeneralError,
                                  "MacCryptoProvider::getRandom - Error obtaining random octets");
    }
    return numOctets;
}

const XMLCh* MacCryptoProvider::getProviderName() const { return kProviderName; }
