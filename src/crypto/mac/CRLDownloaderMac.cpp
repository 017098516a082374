/*
 * Downloads a certificate's CRL. It reads the URIs of the certificate's CRL distribution points,
 * orders them with SortURLVector and tries each in turn until one yields bytes the check accepts.
 * Non-LDAP URLs go through Downloader and LDAP ones through LDAPDownloader, each bounded by the
 * configured timeout per location. Boost interruption points between and after downloads let a
 * cancelling caller stop the worker thread.
 */
#include "crypto/mac/CRLDownloaderMac.h"

#include <openssl/x509v3.h>

#include <boost/thread/thread.hpp>
#include <chrono>
#include <utility>

#include "crypto/mac/Downloader.h"
#include "crypto/mac/LDAPDownloader.h"
#include "support/Logger.h"
#include "support/OpenSslHandles.h"

namespace Crypto {

namespace {

// The IA5String is not NUL-terminated, so its stored length bounds the text; a name without data
// gives an empty URI.
std::string UriText(const GENERAL_NAME* name) {
    const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
    if (!uri) return std::string();
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                       static_cast<std::size_t>(ASN1_STRING_length(uri)));
}

}  // namespace

CRLDownloaderMac::CRLDownloaderMac(const CertificateMac* certificate, CRLSettings settings,
                                   CRLCheck check)
    : CRLDownloader(nullptr), settings_(std::move(settings)), check_(std::move(check)) {
    // Without a certificate, copy_ and certificate_ stay null and Download returns an empty,
    // unsuccessful item.
    if (certificate) {
        copy_ = std::make_unique<CertificateMac>(*certificate);
        certificate_ = copy_.get();
    }
}

CRLDownloaderMac::~CRLDownloaderMac() = default;

bool CRLDownloaderMac::FindURIs(std::vector<std::string>& out, CertificateMac* certificate,
                                CRLStatusItem& item) {
    out.clear();
    const X509* x509 = certificate ? certificate->GetX509() : nullptr;
    if (!x509) return false;
    if (X509_get_ext_by_NID(x509, NID_crl_distribution_points, -1) < 0) {
        item.status = CRLStatusItem::kNoDistributionPoints;
        return false;
    }
    // X509_get_ext_d2i advances `at` past each match, so every CRL distribution points extension
    // is read in turn until none is left.
    for (int at = -1;;) {
        int critical = 0;
        const OpenSsl::CrlDistPointsPtr points(static_cast<CRL_DIST_POINTS*>(
            X509_get_ext_d2i(x509, NID_crl_distribution_points, &critical, &at)));
        if (!points) break;
        for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i) {
            const DIST_POINT* point = sk_DIST_POINT_value(points.get(), i);
            // Distribution point type 0 is a full name; relative names and points without a name
            // are passed over.
            if (!point || !point->distpoint || point->distpoint->type != 0) continue;
            const GENERAL_NAMES* names = point->distpoint->name.fullname;
            for (int n = 0; n < sk_GENERAL_NAME_num(names); ++n) {
                const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, n);
                if (!name || name->type != GEN_URI) continue;
                out.push_back(UriText(name));
                QLOG("FindURIs", "Found new DP %s", out.back().c_str());
            }
        }
    }
    if (out.empty()) {
        item.status = CRLStatusItem::kNoURI;
        return false;
    }
    SortURLVector(out);
    return true;
}

bool CRLDownloaderMac::Skipped(const std::string& url) {
    const std::string& prefix = settings_.skippedDirectory;
    // The prefix applies only when the issuer display name equals the configured issuer; other
    // authorities may still use that server.
    return !prefix.empty() && certificate_->Issuer() == settings_.skippedIssuer &&
           url.compare(0, prefix.size(), prefix) == 0;
}

bool CRLDownloaderMac::TryLocation(const std::string& url, CRLStatusItem& item) {
    // Worked: the default 60 seconds become a 60000 ms limit for this one location.
    const std::chrono::milliseconds timeout(settings_.timeoutSeconds * 1000);
    if (!IsLDAPURL(url)) {
        QLOG("Download", "Downloading nonLDAP CRL from %s", url.c_str());
        Downloader downloader;
        downloader.SetTimeout(timeout);
        const bool done = downloader.DownloadFile(url);
        // Checked after the blocking call returns, so a cancel during the download stops the
        // worker before it touches the item.
        boost::this_thread::interruption_point();
        if (!done) return false;
        item.crl->resize(downloader.Total());
        // The buffer is sized to the reported total and then shrunk to the byte count actually
        // copied.
        item.crl->resize(downloader.CopyToBuffer(item.crl->data(), true));
    } else {
        const bool done = LDAPDownloader::Download(url, item, timeout);
        boost::this_thread::interruption_point();
        if (!done) return false;
    }
    QLOG("Download", "Sucessfully downloaded a CRL from %s", url.c_str());
    QLOG("Download", "Verifying downloaded CRL...\n");
    // Bytes that are not a CRL of the issuer (an error page, another authority's list, a
    // forged one) make this location a failed one: the next may have the real list.
    if (check_ && !check_(*item.crl)) {
        QLOG("Download", "The CRL from %s is not a valid CRL of the issuer", url.c_str());
        item.crl->clear();
        item.ldapURL.clear();
        return false;
    }
    QLOG("Download", "Downloaded CRL ok\n");
    return true;
}

CRLStatusItem CRLDownloaderMac::Download() {
    CRLStatusItem item;
    if (!certificate_) return item;
    std::vector<std::string> urls;
    if (!FindURIs(urls, copy_.get(), item)) return item;
    // Allocated before the loop because both download paths write into item.crl.
    item.crl = std::make_unique<std::vector<unsigned char>>();
    for (const std::string& url : urls) {
        boost::this_thread::interruption_point();
        if (Skipped(url)) continue;
        // The first accepted location ends the loop; the remaining URLs are not contacted.
        if (TryLocation(url, item)) {
            item.success = true;
            break;
        }
    }
    return item;
}

}  // namespace Crypto
