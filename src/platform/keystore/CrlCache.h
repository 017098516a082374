#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/keystore/KeyStore.h"
#include "platform/keystore/OpenSslSupport.h"

namespace Platform {

// The CRL cache of the key store: the folder crls/, PEM (one or several CRLs a file) or DER
// files. Add writes `<issuer hash>-<CRL hash>.crl` through a temporary file and a rename, so
// readers never see half a CRL. Nothing is kept in memory: every call reads the folder. No
// mutable state; every method may run concurrently.
class CrlCache {
public:
    // The cache in `folder`; an empty name is a cache that holds nothing and keeps nothing.
    explicit CrlCache(std::string folder);

    // The newest cached CRL of the issuer whose DER name is `issuerName` with ThisUpdate
    // before and NextUpdate after `time` (UTC, YYYYMMDDhhmmss). kStatusItemNotFound when
    // there is none; kStatusInvalidInput for a name or time that cannot be read.
    KeyStoreStatus Find(const Bytes& issuerName, const std::string& time, Bytes& crl) const;

    // Keeps the DER `crl` after checking that `signer` (DER certificate) issued and signed it
    // (kStatusCrlNotBySigner otherwise); removes the expired DER CRLs of the same issuer.
    KeyStoreStatus Add(const Bytes& crl, const Bytes& signer);

    // Every cached CRL current at `now` (ThisUpdate before, NextUpdate after it).
    std::vector<KeyStoreOpenSsl::X509CrlPtr> Current(const ASN1_TIME* now) const;

private:
    std::vector<KeyStoreOpenSsl::X509CrlPtr> LoadAll(const char* func) const;
    void RemoveExpired(const std::string& kept, const X509_NAME* issuer) const;

    std::string folder_;
};

}  // namespace Platform
