#pragma once

#include <memory>

#include "crypto/Platform.h"
#include "platform/keystore/KeyStore.h"

namespace Crypto {

// Creates CertificateMac, CertStoreMac and HashMac objects over one key store. No CMS signer
// on this platform: CreateCMSignature returns null.
class PlatformMac : public Platform {
public:
    // Over the user's key store.
    PlatformMac();
    // Over `keyStore` (shared; null means the user's key store).
    explicit PlatformMac(std::shared_ptr<::Platform::KeyStore> keyStore);
    ~PlatformMac() override;

    Certificate* CreateCertificate(unsigned char* der, unsigned long length) override;
    CertStore* CreateCertStore() override;
    CMSignature* CreateCMSignature() override;
    Hash* CreateHash(Hash::HashType type) override;

private:
    std::shared_ptr<::Platform::KeyStore> keyStore_;
};

}  // namespace Crypto
