/*
 * Orders CRL locations so the LDAP ones are tried last, and turns a PEM-wrapped CRL into DER
 * through OpenSSL; the download itself is left to subclasses.
 */
#include "crypto/CRLDownloader.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "support/OpenSslHandles.h"

namespace Crypto {

namespace {

const char kPEMMarker[] = "-----BEGIN X509 CRL-----";

}  // namespace

CRLDownloader::~CRLDownloader() = default;

bool CRLDownloader::IsLDAPURL(const std::string& url) {
    return url.size() >= 7 && strncasecmp(url.c_str(), "ldap://", 7) == 0;
}

bool CRLDownloader::CompareURLs(const std::string& first, const std::string& second) {
    return !IsLDAPURL(first) && IsLDAPURL(second);
}

void CRLDownloader::SortURLVector(std::vector<std::string>& urls) {
    // Stable sorting by kind alone keeps each kind in found order. Reversing the non-LDAP prefix
    // then puts the last one found first: ldap L, A, B becomes B, A, L.
    std::stable_sort(urls.begin(), urls.end(), CompareURLs);
    const auto ldap = std::find_if(urls.begin(), urls.end(), IsLDAPURL);
    std::reverse(urls.begin(), ldap);
}

bool CRLDownloader::HasPEMMarker(const unsigned char* data, std::size_t length) {
    // sizeof counts the terminating zero, which the marker search must not include.
    const std::size_t markerLength = sizeof kPEMMarker - 1;
    if (!data || length < markerLength) return false;
    return std::search(data, data + length, kPEMMarker, kPEMMarker + markerLength) != data + length;
}

bool CRLDownloader::DecodePEM(const unsigned char* data, std::size_t length,
                              std::vector<unsigned char>& der) {
    der.clear();
    // BIO_new_mem_buf takes an int length, so longer data is refused rather than cut.
    if (!HasPEMMarker(data, length) || length > static_cast<std::size_t>(INT_MAX)) return false;
    // OpenSSL's reader skips text before the block and takes any line ends inside it.
    const OpenSsl::BioPtr bio(BIO_new_mem_buf(data, static_cast<int>(length)));
    if (!bio) return false;
    const OpenSsl::X509CrlPtr crl(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
    if (!crl) return false;
    // The first call only measures the DER size; the second writes it and advances out past it.
    const int size = i2d_X509_CRL(crl.get(), nullptr);
    if (size <= 0) return false;
    der.resize(static_cast<std::size_t>(size));
    unsigned char* out = der.data();
    if (i2d_X509_CRL(crl.get(), &out) != size) {
        der.clear();
        return false;
    }
    return true;
}

}  // namespace Crypto
