#pragma once

#include "crypto/Hash.h"

namespace Crypto {

class Certificate;
class CertStore;
class CMSignature;

// Creates the platform's certificate objects. Every object returned is new and owned by the
// caller. One instance per operation; not shared between threads.
class Platform {
public:
    virtual ~Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // A certificate from `length` DER bytes at `der` (copied); never null. Bytes that are no
    // certificate give a certificate whose reading operations answer empty values.
    virtual Certificate* CreateCertificate(unsigned char* der, unsigned long length) = 0;
    // An unopened store; never null.
    virtual CertStore* CreateCertStore() = 0;
    // Null where the platform offers no CMS signer.
    virtual CMSignature* CreateCMSignature() = 0;
    // A digest ready for data; never null (it yields empty digests when the platform could
    // not provide the algorithm).
    virtual Hash* CreateHash(Hash::HashType type) = 0;

protected:
    Platform() = default;
};

}  // namespace Crypto
