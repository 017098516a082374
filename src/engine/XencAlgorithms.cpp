#include "engine/XencAlgorithms.h"

#include <xercesc/util/XMLString.hpp>
#include <xsec/dsig/DSIGConstants.hpp>

#include "engine/QvexRecords.h"

XencAlgorithms EncryptionAlgorithmsFor(int32_t outputType) {
    if (static_cast<uint32_t>(outputType) & static_cast<uint32_t>(QVEX_OPTION_ENCRYPT_AES256_GCM))
        return {DSIGConstants::s_unicodeStrURIAES256_GCM, XSECCryptoSymmetricKey::KEY_AES_256, 32,
                DSIGConstants::s_unicodeStrURIRSA_OAEP_MGFP1};
    return {DSIGConstants::s_unicodeStrURI3DES_CBC, XSECCryptoSymmetricKey::KEY_3DES_192, 24,
            DSIGConstants::s_unicodeStrURIRSA_1_5};
}

bool ContentKeyFor(const XMLCh* contentAlgorithm, XSECCryptoSymmetricKey::SymmetricKeyType& type,
                   std::size_t& keyBytes) {
    struct Row {
        const XMLCh* uri;
        XSECCryptoSymmetricKey::SymmetricKeyType type;
        std::size_t bytes;
    };
    const Row rows[] = {
        {DSIGConstants::s_unicodeStrURI3DES_CBC, XSECCryptoSymmetricKey::KEY_3DES_192, 24},
        {DSIGConstants::s_unicodeStrURIAES128_CBC, XSECCryptoSymmetricKey::KEY_AES_128, 16},
        {DSIGConstants::s_unicodeStrURIAES192_CBC, XSECCryptoSymmetricKey::KEY_AES_192, 24},
        {DSIGConstants::s_unicodeStrURIAES256_CBC, XSECCryptoSymmetricKey::KEY_AES_256, 32},
        {DSIGConstants::s_unicodeStrURIAES128_GCM, XSECCryptoSymmetricKey::KEY_AES_128, 16},
        {DSIGConstants::s_unicodeStrURIAES192_GCM, XSECCryptoSymmetricKey::KEY_AES_192, 24},
        {DSIGConstants::s_unicodeStrURIAES256_GCM, XSECCryptoSymmetricKey::KEY_AES_256, 32},
    };
    if (!contentAlgorithm) return false;
    for (const Row& row : rows) {
        if (xercesc::XMLString::equals(contentAlgorithm, row.uri)) {
            type = row.type;
            keyBytes = row.bytes;
            return true;
        }
    }
    return false;
}
