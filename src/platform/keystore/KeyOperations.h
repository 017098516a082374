#pragma once

#include <memory>

#include "platform/keystore/KeySource.h"
#include "platform/keystore/KeyStore.h"

// The key operations of the key store, done by OpenSSL with whatever key a source handed out
// (a key read from a file, or a handle of a token's key). Thread-safe: no state.
namespace Platform {
namespace KeyOperations {

// kStatusSuccess when `digest` has the length of `type`; kStatusUnsupported for an unknown
// type, kStatusInvalidInput otherwise (logged). Checked before a key is looked for.
KeyStoreStatus CheckDigest(DigestType type, const Bytes& digest);

// kStatusSuccess for a cipher that is not empty and a known padding; else kStatusInvalidInput.
KeyStoreStatus CheckDecryptRequest(const Bytes& cipher, unsigned int padding);

// An RSA PKCS#1 v1.5 signature over the DigestInfo of `type` and `digest` with `key`.
// kStatusInvalidInput for a digest of the wrong length; kStatusUnsupported for a key that is
// not RSA or an unknown type.
KeyStoreStatus SignDigest(EVP_PKEY* key, DigestType type, const Bytes& digest, Bytes& signature);

// Decrypts `cipher` with `key`: padding kPaddingPkcs1 or kPaddingNone (the raw block). `plain`
// stays empty on any failure and when the result would reach 8192 bytes.
KeyStoreStatus Decrypt(EVP_PKEY* key, const Bytes& cipher, unsigned int padding, Bytes& plain);

// KeyStore::VerifyDigest with the public key of `certificate` (DER).
KeyStoreStatus VerifyDigest(const Bytes& certificate, DigestType type, const Bytes& digest,
                            const Bytes& signature);

// KeyStore::CreateDigest.
std::unique_ptr<Digest> CreateDigest(DigestType type);

}  // namespace KeyOperations
}  // namespace Platform
