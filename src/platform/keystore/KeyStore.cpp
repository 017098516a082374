/*
 * Turns status codes into log text and builds the default key store. That store is a FileKeyStore
 * over its default folder, with a PKCS#11 source and an NSS source added after it, both given the
 * folder's directory. It also defines the base-class defaults of two KeyStore methods: no key
 * location is ever found, and TLS preparation is refused.
 */
#include "platform/keystore/KeyStore.h"

#include <cstdio>

#include "platform/keystore/FileKeyStore.h"
#include "platform/keystore/NssSource.h"
#include "platform/keystore/Pkcs11Source.h"

namespace Platform {

namespace {

struct StatusTextRow {
    KeyStoreStatus status;
    const char* text;
};

// Searched front to back by KeyStoreStatusText; a code missing here falls back to the hex form.
const StatusTextRow kStatusTexts[] = {
    {kStatusSuccess, "success"},
    {kStatusItemNotFound, "the item was not found in the key store"},
    {kStatusSignatureMismatch, "the signature does not match the digest"},
    {kStatusSignatureInvalid, "the signature cannot be one of this key"},
    {kStatusCertRevoked, "the certificate is revoked"},
    {kStatusInvalidInput, "invalid input (certificate, CRL, name, time, digest or parameter)"},
    {kStatusUnsupported, "unsupported key type or algorithm"},
    {kStatusCryptoFailure, "the cryptographic operation failed"},
    {kStatusIoFailure, "the key store folder cannot be written"},
    {kStatusCrlNotBySigner, "the CRL is not issued and signed by the given certificate"},
    {kStatusCancelled, "the password or PIN prompt of the key was cancelled"},
    {kStatusWrongSecret, "the password or PIN of the key was wrong"},
    {kStatusPinLocked, "the PIN of the token is locked"},
    {kStatusTokenAbsent, "the token that holds the key is not present"},
    {kStatusCertExpired, "the certificate has expired"},
    {kStatusCertNotYetValid, "the certificate is not yet valid"},
    {kStatusIssuerNotFound, "the issuer certificate was not found"},
    {kStatusUntrustedRoot, "the chain ends in a certificate that is not a trust anchor"},
    {kStatusCertSignatureInvalid, "the signature on the certificate does not verify"},
    {kStatusCertInvalid, "the certificate cannot be used in this chain"},
    {kStatusCrlUnusable, "a cached CRL for the certificate cannot be used"},
    {kStatusTrustInternal, "the trust evaluation failed"},
    {kStatusCertDistrusted, "the user's certificate database marks the certificate as not trusted"},
};

}  // namespace

std::string KeyStoreStatusText(KeyStoreStatus status) {
    for (const StatusTextRow& row : kStatusTexts) {
        if (row.status == status) return row.text;
    }
    // 40 bytes hold the prefix, eight hex digits and the terminator. The code prints as unsigned,
    // so 0x80519999 gives "key store status 0x80519999" and a negative code shows its
    // two's-complement bits.
    char text[40];
    snprintf(text, sizeof text, "key store status 0x%08X", static_cast<unsigned int>(status));
    return text;
}

std::unique_ptr<KeyStore> CreateKeyStore() {
    auto store = std::make_unique<FileKeyStore>(FileKeyStore::DefaultDirectory());
    // Sources are added in this order, PKCS#11 before NSS, each pointed at the store's directory.
    store->AddSource(CreatePkcs11Source(store->Directory()));
    store->AddSource(CreateNssSource(store->Directory()));
    return store;
}

// Base default: no location is known, so a backend that does not override this reports every key
// as not found here.
bool KeyStore::FindKeyLocation(const Bytes&, KeyLocation&) const { return false; }

// Base default: refuses, so a backend without TLS support never sets up a connection.
KeyStoreStatus KeyStore::PrepareTlsContext(void*, const Bytes&) const { return kStatusUnsupported; }

}  // namespace Platform
