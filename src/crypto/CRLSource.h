#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace Crypto {

class CertificateMac;

// Decides whether downloaded bytes (DER) are a CRL of the certificate's issuer that can be
// used: they decode, name the issuer and carry the issuer's valid signature. May be called
// on a worker thread, so it owns everything it uses.
using CRLCheck = std::function<bool(const std::vector<unsigned char>& der)>;

// Where revocation checking gets a CRL that is not in the key store's cache: the download
// from the certificate's CRL distribution points plugs in here. Until one is installed,
// certificates without a cached CRL keep their revocation status unknown.
class CRLSource {
public:
    virtual ~CRLSource() = default;

    // Fetches the CRL for `certificate` into `out` (DER). A location whose bytes `check`
    // refuses counts as failed and the next one is tried; the caller still decodes and
    // verifies what it gets. True when bytes were received. Called on the validating thread,
    // which it may block (with its own progress dialog) until done.
    virtual bool Fetch(CertificateMac& certificate, const CRLCheck& check,
                       std::vector<unsigned char>& out) = 0;

    // The source every revocation check uses from now on; null removes it. Install at
    // start-up or in tests, not while a validation runs.
    static void Install(std::shared_ptr<CRLSource> source);
    // The installed source, or null.
    static std::shared_ptr<CRLSource> Installed();

protected:
    CRLSource() = default;
};

}  // namespace Crypto
