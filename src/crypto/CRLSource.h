#pragma once

#include <memory>
#include <vector>

namespace Crypto {

class CertificateMac;

// Where revocation checking gets a CRL that is not in the key store's cache: the download
// from the certificate's CRL distribution points plugs in here. Until one is installed,
// certificates without a cached CRL keep their revocation status unknown.
class CRLSource {
public:
    virtual ~CRLSource() = default;

    // Fetches the CRL for `certificate` into `out` (DER, or whatever the location answered:
    // the caller decodes and verifies it). True when bytes were received. Called on the
    // validating thread, which it may block (with its own progress dialog) until done.
    virtual bool Fetch(CertificateMac& certificate, std::vector<unsigned char>& out) = 0;

    // The source every revocation check uses from now on; null removes it. Install at
    // start-up or in tests, not while a validation runs.
    static void Install(std::shared_ptr<CRLSource> source);
    // The installed source, or null.
    static std::shared_ptr<CRLSource> Installed();

protected:
    CRLSource() = default;
};

}  // namespace Crypto
