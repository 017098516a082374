#pragma once

// The algorithms of XML Encryption the engine writes and the content algorithms it reads.
// Main thread only (the URIs are the library's constants, set up with the library).

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <xercesc/util/XercesDefs.hpp>
#include <xsec/enc/XSECCryptoSymmetricKey.hpp>

// What encryptX writes: the content cipher, its key and the key transport.
struct XencAlgorithms {
    const XMLCh* content;  // EncryptionMethod of every EncryptedData
    XSECCryptoSymmetricKey::SymmetricKeyType keyType;
    std::size_t keyBytes;       // length of the random content key
    const XMLCh* keyTransport;  // EncryptionMethod of every EncryptedKey
};

// Triple-DES CBC with RSA PKCS#1 v1.5, or with QVEX_OPTION_ENCRYPT_AES256_GCM in
// `outputType` AES-256-GCM with RSA-OAEP (MGF1 and digest SHA-1, "#rsa-oaep-mgf1p").
XencAlgorithms EncryptionAlgorithmsFor(int32_t outputType);

// The content key a content algorithm URI needs: its type and length. False for an
// algorithm the engine does not decrypt (null included).
bool ContentKeyFor(const XMLCh* contentAlgorithm, XSECCryptoSymmetricKey::SymmetricKeyType& type,
                   std::size_t& keyBytes);

// OpenSSL's cipher for a content algorithm URI ContentKeyFor knows (CBC or GCM mode); null
// for any other (null included).
const EVP_CIPHER* ContentCipherFor(const XMLCh* contentAlgorithm);
