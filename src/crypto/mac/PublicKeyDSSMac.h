#pragma once

#include "crypto/PublicKeyDSS.h"

namespace Crypto {

class Certificate;

// The DSA key of a certificate (borrowed, may be null), as PublicKeyRSAMac reads RSA keys.
class PublicKeyDSSMac : public PublicKeyDSS {
public:
    explicit PublicKeyDSSMac(Certificate* certificate);
};

}  // namespace Crypto
