/*
 * Makes the platform objects, all sharing one key store, so certificates and stores refer to the
 * same keychain-side references. Each Create call returns a newly allocated object, and the
 * factory keeps no pointer to it.
 */
#include "crypto/mac/PlatformMac.h"

#include <utility>

#include "crypto/mac/CertStoreMac.h"
#include "crypto/mac/CertificateMac.h"
#include "crypto/mac/HashMac.h"

namespace Crypto {

PlatformMac::PlatformMac() : PlatformMac(nullptr) {}

// A null store is replaced by the one ::Platform::CreateKeyStore makes.
PlatformMac::PlatformMac(std::shared_ptr<::Platform::KeyStore> keyStore)
    : keyStore_(keyStore ? std::move(keyStore)
                         : std::shared_ptr<::Platform::KeyStore>(::Platform::CreateKeyStore())) {}

PlatformMac::~PlatformMac() = default;

Certificate* PlatformMac::CreateCertificate(unsigned char* der, unsigned long length) {
    // Passing the factory's store gives the certificate its key store reference in that store.
    return new CertificateMac(der, length, keyStore_);
}

CertStore* PlatformMac::CreateCertStore() { return new CertStoreMac(keyStore_); }

CMSignature* PlatformMac::CreateCMSignature() { return nullptr; }

Hash* PlatformMac::CreateHash(Hash::HashType type) { return new HashMac(type); }

}  // namespace Crypto
