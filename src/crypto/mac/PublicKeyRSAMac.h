#pragma once

#include "crypto/PublicKeyRSA.h"

namespace Crypto {

class Certificate;

// The RSA key of a certificate (borrowed, may be null). The numbers stay zero unless the
// certificate is a parsed CertificateMac with an RSA key; GetAlgorithm's Crypto::Exception
// for an unusable key propagates.
class PublicKeyRSAMac : public PublicKeyRSA {
public:
    explicit PublicKeyRSAMac(Certificate* certificate);
};

}  // namespace Crypto
