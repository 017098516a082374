/*
 * Maps an output type to the algorithms encryption writes, and a content algorithm URI read from a
 * document to its key type, key length and OpenSSL cipher. ContentKeyFor and ContentCipherFor look
 * the URI up in one shared table, so they agree on which URIs are known.
 */
#include "engine/XencAlgorithms.h"

#include <openssl/evp.h>

#include <xercesc/util/XMLString.hpp>
#include <xsec/dsig/DSIGConstants.hpp>

#include "engine/QvexRecords.h"

XencAlgorithms EncryptionAlgorithmsFor(int32_t outputType) {
    // Only the AES-256-GCM bit is tested; every other combination of options gets the Triple-DES
    // pair below.
    if (static_cast<uint32_t>(outputType) & static_cast<uint32_t>(QVEX_OPTION_ENCRYPT_AES256_GCM))
        return {DSIGConstants::s_unicodeStrURIAES256_GCM, XSECCryptoSymmetricKey::KEY_AES_256, 32,
                DSIGConstants::s_unicodeStrURIRSA_OAEP_MGFP1};
    return {DSIGConstants::s_unicodeStrURI3DES_CBC, XSECCryptoSymmetricKey::KEY_3DES_192, 24,
            DSIGConstants::s_unicodeStrURIRSA_1_5};
}

namespace {

struct ContentRow {
    const XMLCh* uri;
    XSECCryptoSymmetricKey::SymmetricKeyType type;
    std::size_t bytes;
    const EVP_CIPHER* (*cipher)();
};

// Linear search comparing URI text with XMLString::equals, so an equal string from a parsed
// document matches, not only the library's own pointer; the first matching row wins.
const ContentRow* ContentRowFor(const XMLCh* contentAlgorithm) {
    static const ContentRow rows[] = {
        {DSIGConstants::s_unicodeStrURI3DES_CBC, XSECCryptoSymmetricKey::KEY_3DES_192, 24,
         EVP_des_ede3_cbc},
        {DSIGConstants::s_unicodeStrURIAES128_CBC, XSECCryptoSymmetricKey::KEY_AES_128, 16,
         EVP_aes_128_cbc},
        {DSIGConstants::s_unicodeStrURIAES192_CBC, XSECCryptoSymmetricKey::KEY_AES_192, 24,
         EVP_aes_192_cbc},
        {DSIGConstants::s_unicodeStrURIAES256_CBC, XSECCryptoSymmetricKey::KEY_AES_256, 32,
         EVP_aes_256_cbc},
        {DSIGConstants::s_unicodeStrURIAES128_GCM, XSECCryptoSymmetricKey::KEY_AES_128, 16,
         EVP_aes_128_gcm},
        {DSIGConstants::s_unicodeStrURIAES192_GCM, XSECCryptoSymmetricKey::KEY_AES_192, 24,
         EVP_aes_192_gcm},
        {DSIGConstants::s_unicodeStrURIAES256_GCM, XSECCryptoSymmetricKey::KEY_AES_256, 32,
         EVP_aes_256_gcm},
    };
    if (!contentAlgorithm) return nullptr;
    for (const ContentRow& row : rows) {
        if (xercesc::XMLString::equals(contentAlgorithm, row.uri)) return &row;
    }
    return nullptr;
}

}  // namespace

bool ContentKeyFor(const XMLCh* contentAlgorithm, XSECCryptoSymmetricKey::SymmetricKeyType& type,
                   std::size_t& keyBytes) {
    const ContentRow* row = ContentRowFor(contentAlgorithm);
    if (!row) return false;
    type = row->type;
    keyBytes = row->bytes;
    return true;
}

const EVP_CIPHER* ContentCipherFor(const XMLCh* contentAlgorithm) {
    const ContentRow* row = ContentRowFor(contentAlgorithm);
    // The cipher accessor runs only after a row matched, so an unknown URI yields null without
    // calling OpenSSL.
    return row ? row->cipher() : nullptr;
}
