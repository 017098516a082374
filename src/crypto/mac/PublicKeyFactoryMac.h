#pragma once

#include "crypto/PublicKeyFactory.h"

namespace Crypto {

// Public keys of CertificateMac objects: PublicKeyRSAMac or PublicKeyDSSMac; null for a null
// or unparsed certificate, one without a key, or a key of another type.
class PublicKeyFactoryMac : public PublicKeyFactory {
public:
    PublicKey* CreatePublicKey(Certificate* certificate) const override;
};

}  // namespace Crypto
