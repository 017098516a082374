#pragma once

#include <memory>
#include <string>
#include <vector>

#include "crypto/CRLDownloader.h"
#include "crypto/CRLSource.h"
#include "crypto/mac/CRLSettings.h"
#include "crypto/mac/CertificateMac.h"

namespace Crypto {

// The download over the URL streams (http, https, ftp, file) and LDAP. The downloader keeps
// its own copy of the certificate, its settings and its check, so that a worker that is
// abandoned after a cancel uses nothing its caller frees.
class CRLDownloaderMac : public CRLDownloader {
public:
    // Copies `certificate` (null: the download ends at once). A null check accepts any bytes.
    CRLDownloaderMac(const CertificateMac* certificate, CRLSettings settings, CRLCheck check);
    ~CRLDownloaderMac() override;

    CRLStatusItem Download() override;

    // The URIs of `certificate`'s CRL distribution points, ordered by SortURLVector. False
    // with the item's status -34 (no extension) or -35 (no URI), or without a certificate.
    static bool FindURIs(std::vector<std::string>& out, CertificateMac* certificate,
                         CRLStatusItem& item);

private:
    bool Skipped(const std::string& url);
    bool TryLocation(const std::string& url, CRLStatusItem& item);

    std::unique_ptr<CertificateMac> copy_;
    CRLSettings settings_;
    CRLCheck check_;
};

}  // namespace Crypto
