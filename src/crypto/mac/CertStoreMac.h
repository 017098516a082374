#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "crypto/CertStore.h"
#include "platform/keystore/KeyStore.h"

namespace Crypto {

class CertificateMac;

// A CertStore over our key store. Open takes a snapshot of the kind's certificates; every
// Begin opens again, so changes of the key store show at the next enumeration. Each
// certificate handed out is a new CertificateMac (Personal ones with their identity) that
// lives until the store is destroyed.
class CertStoreMac : public CertStore {
public:
    // Over the user's key store.
    CertStoreMac();
    // Over `keyStore` (shared; null means the user's key store).
    explicit CertStoreMac(std::shared_ptr<::Platform::KeyStore> keyStore);
    ~CertStoreMac() override;

    bool Open(Type type) override;
    Certificate* Begin() override;
    Certificate* Next() override;

    // The key store, also the trust and CRL source of a validation; never null.
    const std::shared_ptr<::Platform::KeyStore>& GetKeyStore() const { return keyStore_; }

private:
    // Logs a failing step of the enumeration with the key store's text for `status`.
    void LogFailure(const char* function, int step, ::Platform::KeyStoreStatus status) const;

    std::vector<std::unique_ptr<CertificateMac>> handedOut_;
    std::shared_ptr<::Platform::KeyStore> keyStore_;
    std::vector<::Platform::Bytes> items_;
    size_t next_ = 0;
    Type type_ = Personal;
};

}  // namespace Crypto
