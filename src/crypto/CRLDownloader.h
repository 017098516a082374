#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Crypto {

class Certificate;

// What one CRL download came to; returned by value from the worker thread.
struct CRLStatusItem {
    enum : int32_t {
        kStarted = 1,
        kNoDistributionPoints = -34,  // the certificate has no CRL distribution points
        kNoURI = -35,                 // its distribution points name no URI
    };

    // The CRL (DER) of the location that delivered it; null until the first location was
    // tried. Whoever takes the item owns it.
    std::unique_ptr<std::vector<unsigned char>> crl;
    bool success = false;
    int32_t status = kStarted;
    // The LDAP location the CRL came from; empty for the other kinds.
    std::string ldapURL;
};

// Downloads the CRL of a certificate from the locations its CRL distribution points name.
class CRLDownloader {
public:
    CRLDownloader(const CRLDownloader&) = delete;
    CRLDownloader& operator=(const CRLDownloader&) = delete;
    virtual ~CRLDownloader();

    // Tries the locations in order until one delivers a CRL. Runs on a worker thread; a
    // Boost.Thread interruption ends it with boost::thread_interrupted.
    virtual CRLStatusItem Download() = 0;

    // Orders locations as they are tried: the URLs that are not LDAP URLs, the one found
    // last first, then the LDAP URLs in the order found (A, ldap L, B gives B, A, L).
    static void SortURLVector(std::vector<std::string>& urls);
    // True when `first` goes before `second` by kind alone: not LDAP before LDAP.
    static bool CompareURLs(const std::string& first, const std::string& second);
    // "ldap://" in any letter case begins `url`.
    static bool IsLDAPURL(const std::string& url);

    // The DER of the first X509 CRL PEM block in `data` (text and any line ends around it
    // allowed). False when `data` holds no such block or it does not decode.
    static bool DecodePEM(const unsigned char* data, std::size_t length,
                          std::vector<unsigned char>& der);
    // True when `data` holds the PEM marker of a CRL.
    static bool HasPEMMarker(const unsigned char* data, std::size_t length);

protected:
    // `certificate` is not owned; null gives an empty download.
    explicit CRLDownloader(Certificate* certificate) : certificate_(certificate) {}

    Certificate* certificate_;
};

}  // namespace Crypto
