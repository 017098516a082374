/*
 * Keeps certificate revocation lists as files in one folder and rereads the folder on every call
 * instead of holding anything in memory. LoadAll parses each file, whether a PEM bundle or a
 * single DER list, and both Current and Find filter its result by validity window; Find also
 * matches the issuer and picks the latest ThisUpdate. Add admits a DER list only after the
 * signer's name, key usage and signature all check out. It then writes the list under a name built
 * from hashes of issuer and content, and calls RemoveExpired to delete that issuer's outdated
 * single DER files.
 */
#include "platform/keystore/CrlCache.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/keystore/KeyStoreFiles.h"
#include "support/Logger.h"

namespace Platform {

using namespace KeyStoreOpenSsl;

namespace {

// "YYYYMMDDhhmmss" (UTC) as an ASN.1 time; null for any other text or an impossible date.
Asn1TimePtr ParseTime14(const std::string& text) {
    if (text.size() != 14 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return nullptr;
    }
    Asn1TimePtr time(ASN1_TIME_new());
    // The appended Z turns the fourteen digits into a UTC GeneralizedTime string for
    // ASN1_TIME_set_string.
    if (!time || ASN1_TIME_set_string(time.get(), (text + "Z").c_str()) != 1) return nullptr;
    return time;
}

// ThisUpdate strictly before `time` and NextUpdate strictly after it.
bool CrlCovers(const X509_CRL* crl, const ASN1_TIME* time) {
    const ASN1_TIME* thisUpdate = X509_CRL_get0_lastUpdate(crl);
    const ASN1_TIME* nextUpdate = X509_CRL_get0_nextUpdate(crl);
    // Both bounds are strict: a CRL whose ThisUpdate equals the time does not cover it, and a CRL
    // without NextUpdate never covers any time.
    return thisUpdate && nextUpdate && ASN1_TIME_compare(thisUpdate, time) == -1 &&
           ASN1_TIME_compare(nextUpdate, time) == 1;
}

// Emits two hex digits per digest byte and stops once hexDigits is reached, so 16 gives the first
// 8 bytes and an odd count gives one digit more. Empty when the digest fails.
std::string HexPrefixOfSha256(const unsigned char* data, size_t length, size_t hexDigits) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(data, length, digest, &digestLength, EVP_sha256(), nullptr) != 1) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < digestLength && hex.size() < hexDigits; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace

CrlCache::CrlCache(std::string folder) : folder_(std::move(folder)) {}

// Every CRL of the cache folder (PEM with one or several CRLs, or DER), in file order.
std::vector<X509CrlPtr> CrlCache::LoadAll(const char* func) const {
    std::vector<X509CrlPtr> crls;
    // An empty folder name yields an empty list without touching the filesystem.
    if (folder_.empty()) return crls;
    for (const std::string& path : KeyStoreFiles::ListFiles(folder_, func)) {
        Bytes data;
        // An unreadable file is passed over and the other files still load.
        if (!KeyStoreFiles::ReadWholeFile(path, data, func)) continue;
        std::vector<X509CrlPtr> found;
        bool malformed = false;
        // BIO_new_mem_buf takes an int length, so a PEM-looking file larger than INT_MAX goes to
        // the DER parser instead.
        if (LooksLikePem(data) && data.size() <= static_cast<size_t>(INT_MAX)) {
            BioPtr bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
            // Reads CRLs until no PEM block is left. The no-start-line error marks that normal
            // end; any other error marks the file malformed and drops even the CRLs already read
            // from it.
            while (bio) {
                X509CrlPtr crl(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
                if (!crl) {
                    const unsigned long error = ERR_peek_last_error();
                    malformed = !(ERR_GET_LIB(error) == ERR_LIB_PEM &&
                                  ERR_GET_REASON(error) == PEM_R_NO_START_LINE);
                    break;
                }
                found.push_back(std::move(crl));
            }
        } else {
            X509CrlPtr crl = ParseCrl(data);
            if (crl) found.push_back(std::move(crl));
        }
        // A file counts whole or not at all; a PEM file without a single CRL block is reported the
        // same way.
        if (malformed || found.empty()) {
            QLOG(func, "Skipped %s: not a CRL", path.c_str());
            continue;
        }
        for (X509CrlPtr& crl : found) crls.push_back(std::move(crl));
    }
    return crls;
}

// Validity is judged against the caller's `now`, not the clock, so the result matches the instant
// the caller evaluates with.
std::vector<X509CrlPtr> CrlCache::Current(const ASN1_TIME* now) const {
    std::vector<X509CrlPtr> current;
    for (X509CrlPtr& crl : LoadAll("EvaluateTrust")) {
        if (CrlCovers(crl.get(), now)) current.push_back(std::move(crl));
    }
    return current;
}

KeyStoreStatus CrlCache::Find(const Bytes& issuerName, const std::string& time, Bytes& crl) const {
    OpenSsl::ErrorScope errors;
    // Cleared first so every failing return leaves the output empty.
    crl.clear();
    X509NamePtr issuer = ParseName(issuerName);
    Asn1TimePtr at = ParseTime14(time);
    if (!issuer || !at) {
        QLOG("FindCachedCrl", "Refused: unreadable issuer name or time \"%.20s\"", time.c_str());
        return kStatusInvalidInput;
    }
    // `newest` points into `crls`, which stays alive until the DER copy below is made.
    const X509_CRL* newest = nullptr;
    std::vector<X509CrlPtr> crls = LoadAll("FindCachedCrl");
    for (const X509CrlPtr& candidate : crls) {
        if (X509_NAME_cmp(X509_CRL_get_issuer(candidate.get()), issuer.get()) != 0 ||
            !CrlCovers(candidate.get(), at.get())) {
            continue;
        }
        // A later ThisUpdate replaces the pick; on equal ThisUpdate the first one in folder order
        // is kept.
        if (!newest || ASN1_TIME_compare(X509_CRL_get0_lastUpdate(candidate.get()),
                                         X509_CRL_get0_lastUpdate(newest)) == 1) {
            newest = candidate.get();
        }
    }
    if (!newest) return kStatusItemNotFound;
    unsigned char* der = nullptr;
    // i2d allocates the buffer because *der starts null; OpenSslBytes owns it from here, so it is
    // freed on every return.
    const int length = i2d_X509_CRL(const_cast<X509_CRL*>(newest), &der);
    if (length <= 0) return kStatusCryptoFailure;
    OpenSslBytes owned(der);
    crl.assign(der, der + length);
    return kStatusSuccess;
}

KeyStoreStatus CrlCache::Add(const Bytes& crl, const Bytes& signer) {
    OpenSsl::ErrorScope errors;
    X509CrlPtr parsed = ParseCrl(crl);
    X509Ptr signerCertificate = ParseCertificate(signer);
    if (!parsed || !signerCertificate) {
        QLOG("CacheCrl", "Refused: not a DER CRL and a DER certificate");
        return kStatusInvalidInput;
    }
    // The cache decides revocation later: only a CRL its issuer really signed may enter.
    EVP_PKEY* signerKey = X509_get0_pubkey(signerCertificate.get());
    // Three checks in turn: the CRL issuer equals the signer's subject, the signer's key usage
    // includes cRLSign, and the CRL signature verifies with the signer's public key. Each failure
    // gives kStatusCrlNotBySigner.
    if (X509_NAME_cmp(X509_CRL_get_issuer(parsed.get()),
                      X509_get_subject_name(signerCertificate.get())) != 0) {
        QLOG("CacheCrl", "Refused: the CRL issuer is not the signer");
        return kStatusCrlNotBySigner;
    }
    // X509_get_key_usage reports every bit set when the certificate has no key usage extension, so
    // such a signer passes this test.
    if ((X509_get_key_usage(signerCertificate.get()) & KU_CRL_SIGN) == 0) {
        QLOG("CacheCrl", "Refused: the signer may not sign CRLs");
        return kStatusCrlNotBySigner;
    }
    if (!signerKey || X509_CRL_verify(parsed.get(), signerKey) != 1) {
        QLOG("CacheCrl", "Refused: the CRL signature does not verify with the signer's key");
        return kStatusCrlNotBySigner;
    }

    // The issuer's DER encoding, not its text, feeds the file name, so one issuer always maps to
    // the same first 16 hex digits.
    unsigned char* issuerDer = nullptr;
    const int issuerLength = i2d_X509_NAME(X509_CRL_get_issuer(parsed.get()), &issuerDer);
    if (issuerLength <= 0) return kStatusCryptoFailure;
    OpenSslBytes ownedIssuer(issuerDer);
    // Named by issuer and content: caching the same CRL twice keeps one file.
    const std::string path = folder_ + "/" +
                             HexPrefixOfSha256(issuerDer, static_cast<size_t>(issuerLength), 16) +
                             "-" + HexPrefixOfSha256(crl.data(), crl.size(), 16) + ".crl";
    // The name has the form <16 hex>-<16 hex>.crl, so caching a CRL again rewrites the same file.
    // An empty folder is only caught here, after verification, and gives kStatusIoFailure.
    if (folder_.empty() || !KeyStoreFiles::MakeFolders(folder_) ||
        !KeyStoreFiles::WriteFileAtomically(folder_, path, crl)) {
        QLOG("CacheCrl", "Cannot write the CRL into %s (errno %d)", folder_.c_str(), errno);
        return kStatusIoFailure;
    }
    // Runs only once the new file is in place, and skips it by path.
    RemoveExpired(path, X509_CRL_get_issuer(parsed.get()));
    return kStatusSuccess;
}

// The new CRL replaces the cached ones of the same issuer whose time has passed. Only single
// DER files are touched: a PEM bundle may hold further lists a deployment put there.
void CrlCache::RemoveExpired(const std::string& kept, const X509_NAME* issuer) const {
    // Deletes a file only when it is single DER, parses, names the same issuer and has a
    // NextUpdate before the current clock. A CRL without NextUpdate stays, and a failed unlink
    // leaves the file silently.
    for (const std::string& path : KeyStoreFiles::ListFiles(folder_, "CacheCrl")) {
        Bytes data;
        if (path == kept || !KeyStoreFiles::ReadWholeFile(path, data, "CacheCrl") ||
            LooksLikePem(data))
            continue;
        const X509CrlPtr old = ParseCrl(data);
        const ASN1_TIME* next = old ? X509_CRL_get0_nextUpdate(old.get()) : nullptr;
        if (next && X509_NAME_cmp(X509_CRL_get_issuer(old.get()), issuer) == 0 &&
            X509_cmp_current_time(next) < 0 && unlink(path.c_str()) == 0) {
            QLOG("CacheCrl", "Removed the expired CRL %s", path.c_str());
        }
    }
}

}  // namespace Platform
