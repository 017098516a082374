#include "platform/keystore/FileKeyStore.h"

#include <dirent.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include "support/Logger.h"

namespace Platform {

const char FileKeyStore::kSystemRootsFile[] = "/etc/ssl/certs/ca-certificates.crt";

namespace {

// ---- RAII for OpenSSL and C handles ----

template <typename T, void (*Free)(T*)>
struct FreeWith {
    void operator()(T* p) const { Free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct OpenSslFree {
    void operator()(void* p) const { OPENSSL_free(p); }
};
struct X509StackFree {
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
struct FileClose {
    void operator()(FILE* p) const { fclose(p); }
};
struct DirClose {
    void operator()(DIR* p) const { closedir(p); }
};

using X509Ptr = std::unique_ptr<X509, FreeWith<X509, X509_free>>;
using X509CrlPtr = std::unique_ptr<X509_CRL, FreeWith<X509_CRL, X509_CRL_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, FreeWith<X509_NAME, X509_NAME_free>>;
using X509StorePtr = std::unique_ptr<X509_STORE, FreeWith<X509_STORE, X509_STORE_free>>;
using X509StoreCtxPtr =
    std::unique_ptr<X509_STORE_CTX, FreeWith<X509_STORE_CTX, X509_STORE_CTX_free>>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY, EVP_PKEY_free>>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, FreeWith<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, FreeWith<PKCS12, PKCS12_free>>;
using Pkcs8Ptr =
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, FreeWith<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;
using Asn1TimePtr = std::unique_ptr<ASN1_TIME, FreeWith<ASN1_TIME, ASN1_TIME_free>>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using OpenSslText = std::unique_ptr<char, OpenSslFree>;
using OpenSslBytes = std::unique_ptr<unsigned char, OpenSslFree>;
using FilePtr = std::unique_ptr<FILE, FileClose>;
using DirPtr = std::unique_ptr<DIR, DirClose>;

// OpenSSL errors raised inside one of our operations are ours to drop: they must not reach
// the next caller of OpenSSL on this thread (the XML-security library reads the queue).
class OpenSslErrorScope {
public:
    OpenSslErrorScope() { ERR_set_mark(); }
    ~OpenSslErrorScope() { ERR_pop_to_mark(); }
    OpenSslErrorScope(const OpenSslErrorScope&) = delete;
    OpenSslErrorScope& operator=(const OpenSslErrorScope&) = delete;
};

// Larger files are no key store files; refusing them keeps a stray file from eating memory.
constexpr long kMaxFileSize = 16L * 1024 * 1024;
// Longest plaintext Decrypt hands out.
constexpr size_t kMaxPlaintext = 8192;

const char kPersonal[] = "personal";
const char kOther[] = "other";
const char kRoot[] = "root";
const char kCrls[] = "crls";

// ---- Encodings ----

Bytes ToDer(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) return {};
    OpenSslBytes owned(der);
    return Bytes(der, der + length);
}

// A certificate from DER bytes that hold exactly one certificate; null otherwise.
X509Ptr ParseCertificate(const Bytes& der) {
    if (der.empty() || der.size() > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = der.data();
    X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!certificate || p != der.data() + der.size()) return nullptr;
    return certificate;
}

X509CrlPtr ParseCrl(const Bytes& der) {
    if (der.empty() || der.size() > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = der.data();
    X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
    if (!crl || p != der.data() + der.size()) return nullptr;
    return crl;
}

X509NamePtr ParseName(const Bytes& der) {
    if (der.empty() || der.size() > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = der.data();
    X509NamePtr name(d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size())));
    if (!name || p != der.data() + der.size()) return nullptr;
    return name;
}

// "YYYYMMDDhhmmss" (UTC) as an ASN.1 time; null for any other text or an impossible date.
Asn1TimePtr ParseTime14(const std::string& text) {
    if (text.size() != 14 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return nullptr;
    }
    Asn1TimePtr time(ASN1_TIME_new());
    if (!time || ASN1_TIME_set_string(time.get(), (text + "Z").c_str()) != 1) return nullptr;
    return time;
}

// ThisUpdate strictly before `time` and NextUpdate strictly after it.
bool CrlCovers(const X509_CRL* crl, const ASN1_TIME* time) {
    const ASN1_TIME* thisUpdate = X509_CRL_get0_lastUpdate(crl);
    const ASN1_TIME* nextUpdate = X509_CRL_get0_nextUpdate(crl);
    return thisUpdate && nextUpdate && ASN1_TIME_compare(thisUpdate, time) == -1 &&
           ASN1_TIME_compare(nextUpdate, time) == 1;
}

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

const EVP_MD* DigestFor(DigestType type) {
    switch (type) {
        case DigestType::MD5:
            return EVP_md5();
        case DigestType::SHA1:
            return EVP_sha1();
        case DigestType::SHA256:
            return EVP_sha256();
        case DigestType::SHA384:
            return EVP_sha384();
        case DigestType::SHA512:
            return EVP_sha512();
    }
    return nullptr;
}

// ---- Files and folders ----

// Regular files of `folder` (symbolic links followed) in byte order of their names; hidden
// names are left out (the CRL cache writes its temporary files under such names).
std::vector<std::string> ListFiles(const std::string& folder, const char* func) {
    std::vector<std::string> files;
    DirPtr dir(opendir(folder.c_str()));
    if (!dir) {
        if (errno != ENOENT && errno != ENOTDIR) {
            QLOG(func, "Cannot read the folder %s (errno %d)", folder.c_str(), errno);
        }
        return files;
    }
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool ReadWholeFile(const std::string& path, Bytes& data, const char* func, mode_t* mode = nullptr) {
    data.clear();
    FilePtr file(fopen(path.c_str(), "rb"));
    struct stat info;
    if (!file || fstat(fileno(file.get()), &info) != 0) {
        QLOG(func, "Skipped %s: cannot be read (errno %d)", path.c_str(), errno);
        return false;
    }
    if (info.st_size > kMaxFileSize) {
        QLOG(func, "Skipped %s: larger than %ld bytes", path.c_str(), kMaxFileSize);
        return false;
    }
    if (mode) *mode = info.st_mode;
    data.resize(static_cast<size_t>(info.st_size));
    if (!data.empty() && fread(data.data(), 1, data.size(), file.get()) != data.size()) {
        QLOG(func, "Skipped %s: cannot be read", path.c_str());
        data.clear();
        return false;
    }
    return true;
}

bool LooksLikePem(const Bytes& data) {
    static const char kBegin[] = "-----BEGIN ";
    return std::search(data.begin(), data.end(), kBegin, kBegin + sizeof kBegin - 1) != data.end();
}

// What one file holds. `keys` stays empty for folders that hold certificates only.
struct FileContents {
    std::vector<X509Ptr> certificates;
    std::vector<EvpPkeyPtr> keys;
    bool lockedKey = false;  // a key that needs a password was left out
};

enum class Parse { Ok, Malformed, NeedsPassword };

// Every certificate of a DER file: one or several encodings back to back.
Parse ParseDerCertificates(const Bytes& data, FileContents& contents) {
    const unsigned char* p = data.data();
    const unsigned char* end = data.data() + data.size();
    while (p < end) {
        X509Ptr certificate(d2i_X509(nullptr, &p, end - p));
        if (!certificate) return Parse::Malformed;
        contents.certificates.push_back(std::move(certificate));
    }
    return contents.certificates.empty() ? Parse::Malformed : Parse::Ok;
}

EvpPkeyPtr ParsePemKeyBlock(const std::string& name, const unsigned char* body, long length) {
    const unsigned char* p = body;
    if (name == "PRIVATE KEY") {
        Pkcs8Ptr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, length));
        if (!info || p != body + length) return nullptr;
        return EvpPkeyPtr(EVP_PKCS82PKEY(info.get()));
    }
    const int type = name == "RSA PRIVATE KEY"   ? EVP_PKEY_RSA
                     : name == "DSA PRIVATE KEY" ? EVP_PKEY_DSA
                                                 : EVP_PKEY_EC;
    EvpPkeyPtr key(d2i_PrivateKey(type, nullptr, &p, length));
    if (!key || p != body + length) return nullptr;
    return key;
}

// Every certificate (and, with `withKeys`, every unencrypted private key) of a PEM file.
// Other blocks are ignored; a block that does not decode makes the file malformed.
Parse ParsePem(const Bytes& data, bool withKeys, FileContents& contents) {
    if (data.size() > static_cast<size_t>(INT_MAX)) return Parse::Malformed;
    BioPtr bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    if (!bio) return Parse::Malformed;
    for (;;) {
        char* rawName = nullptr;
        char* rawHeader = nullptr;
        unsigned char* rawBody = nullptr;
        long length = 0;
        if (PEM_read_bio(bio.get(), &rawName, &rawHeader, &rawBody, &length) != 1) {
            const unsigned long error = ERR_peek_last_error();
            const bool atEnd =
                ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
            return atEnd ? Parse::Ok : Parse::Malformed;
        }
        const OpenSslText name(rawName);
        const OpenSslText header(rawHeader);
        const OpenSslBytes body(rawBody);
        const std::string blockName(rawName);

        if (blockName == "CERTIFICATE" || blockName == "X509 CERTIFICATE" ||
            blockName == "TRUSTED CERTIFICATE") {
            const unsigned char* p = rawBody;
            X509Ptr certificate(blockName == "TRUSTED CERTIFICATE"
                                    ? d2i_X509_AUX(nullptr, &p, length)
                                    : d2i_X509(nullptr, &p, length));
            if (!certificate || p != rawBody + length) return Parse::Malformed;
            contents.certificates.push_back(std::move(certificate));
        } else if (!withKeys) {
            continue;
        } else if (blockName == "ENCRYPTED PRIVATE KEY") {
            contents.lockedKey = true;
        } else if (blockName == "PRIVATE KEY" || blockName == "RSA PRIVATE KEY" ||
                   blockName == "DSA PRIVATE KEY" || blockName == "EC PRIVATE KEY") {
            // The traditional form marks an encrypted key in its header (Proc-Type).
            if (rawHeader && strstr(rawHeader, "ENCRYPTED")) {
                contents.lockedKey = true;
                continue;
            }
            EvpPkeyPtr key = ParsePemKeyBlock(blockName, rawBody, length);
            OPENSSL_cleanse(rawBody, static_cast<size_t>(length));
            if (!key) return Parse::Malformed;
            contents.keys.push_back(std::move(key));
        }
    }
}

// A PKCS#12 file that opens without a password: its certificate first, then the others.
Parse ParsePkcs12(const Bytes& data, FileContents& contents) {
    if (data.size() > static_cast<size_t>(LONG_MAX)) return Parse::Malformed;
    const unsigned char* p = data.data();
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())));
    if (!p12 || p != data.data() + data.size()) return Parse::Malformed;
    if (PKCS12_mac_present(p12.get()) && PKCS12_verify_mac(p12.get(), nullptr, 0) != 1 &&
        PKCS12_verify_mac(p12.get(), "", 0) != 1) {
        return Parse::NeedsPassword;
    }
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawOthers = nullptr;
    // Without a MAC there is nothing to tell a password from damage: both end up here.
    if (PKCS12_parse(p12.get(), "", &rawKey, &rawCertificate, &rawOthers) != 1) {
        return Parse::NeedsPassword;
    }
    EvpPkeyPtr key(rawKey);
    X509Ptr certificate(rawCertificate);
    X509StackPtr others(rawOthers);
    if (certificate) contents.certificates.push_back(std::move(certificate));
    while (others && sk_X509_num(others.get()) > 0) {
        contents.certificates.push_back(X509Ptr(sk_X509_shift(others.get())));
    }
    if (key) contents.keys.push_back(std::move(key));
    return Parse::Ok;
}

// One certificate of a folder, with its private key when the same file holds it.
struct Entry {
    Bytes der;
    EvpPkeyPtr key;
};

EvpPkeyPtr ShareKey(EVP_PKEY* key) { return EVP_PKEY_up_ref(key) == 1 ? EvpPkeyPtr(key) : nullptr; }

// Reads one file of a folder into `entries`; false (after a log line) when it is skipped.
bool LoadFile(const std::string& path, bool personal, std::vector<Entry>& entries,
              const char* func) {
    Bytes data;
    // The file may hold a private key: its bytes must not linger in freed memory.
    struct Scrub {
        Bytes& bytes;
        ~Scrub() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    } scrub{data};
    mode_t mode = 0;
    if (!ReadWholeFile(path, data, func, &mode)) return false;

    FileContents contents;
    Parse parsed = Parse::Malformed;
    if (LooksLikePem(data)) {
        parsed = ParsePem(data, personal, contents);
    } else if (personal) {
        parsed = ParsePkcs12(data, contents);
    } else {
        parsed = ParseDerCertificates(data, contents);
    }
    if (parsed == Parse::NeedsPassword) {
        QLOG(func, "Skipped %s: it cannot be opened without a password", path.c_str());
        return false;
    }
    if (parsed != Parse::Ok || contents.certificates.empty()) {
        QLOG(func, "Skipped %s: %s", path.c_str(),
             parsed != Parse::Ok ? "malformed" : "no certificate in it");
        return false;
    }
    if (contents.lockedKey) {
        QLOG(func, "A private key in %s needs a password; its certificates have no key",
             path.c_str());
    }

    if (!contents.keys.empty() && (mode & (S_IRWXG | S_IRWXO)) != 0) {
        QLOG(func, "Warning: %s holds a private key and is open to other users (mode %03o)",
             path.c_str(), static_cast<unsigned int>(mode & 0777));
    }

    std::vector<bool> keyUsed(contents.keys.size(), false);
    for (const X509Ptr& certificate : contents.certificates) {
        Entry entry;
        entry.der = ToDer(certificate.get());
        if (entry.der.empty()) continue;
        // A key belongs to the certificates that carry its public half, never just to the
        // file: a wrong key must not make a certificate look like the user's own.
        const EVP_PKEY* publicKey = X509_get0_pubkey(certificate.get());
        for (size_t i = 0; publicKey && i < contents.keys.size() && !entry.key; ++i) {
            if (EVP_PKEY_eq(publicKey, contents.keys[i].get()) == 1) {
                entry.key = ShareKey(contents.keys[i].get());
                keyUsed[i] = true;
            }
        }
        entries.push_back(std::move(entry));
    }
    if (std::find(keyUsed.begin(), keyUsed.end(), false) != keyUsed.end()) {
        QLOG(func, "A private key in %s matches no certificate in that file; left out",
             path.c_str());
    }
    return true;
}

std::vector<Entry> LoadFolder(const std::string& folder, bool personal, const char* func) {
    std::vector<Entry> entries;
    for (const std::string& path : ListFiles(folder, func)) {
        LoadFile(path, personal, entries, func);
    }
    return entries;
}

// The private key of `certificate` from a personal folder, or null.
EvpPkeyPtr FindPrivateKey(const std::string& folder, const Bytes& certificate, const char* func) {
    if (certificate.empty()) return nullptr;
    for (Entry& entry : LoadFolder(folder, true, func)) {
        if (entry.key && entry.der == certificate) return std::move(entry.key);
    }
    return nullptr;
}

// The certificates of `entries` (those with a key only, if asked) into `out`, each once.
void AppendUnique(const std::vector<Entry>& entries, bool withKeyOnly, std::set<Bytes>& seen,
                  std::vector<Bytes>& out) {
    for (const Entry& entry : entries) {
        if (withKeyOnly && !entry.key) continue;
        if (seen.insert(entry.der).second) out.push_back(entry.der);
    }
}

// Every CRL of the cache folder (PEM with one or several CRLs, or DER), in file order.
// The new CRL replaces the cached ones of the same issuer whose time has passed. Only single
// DER files are touched: a PEM bundle may hold further lists a deployment put there.
void RemoveExpiredCrls(const std::string& folder, const std::string& kept,
                       const X509_NAME* issuer) {
    for (const std::string& path : ListFiles(folder, "CacheCrl")) {
        Bytes data;
        if (path == kept || !ReadWholeFile(path, data, "CacheCrl") || LooksLikePem(data)) continue;
        const X509CrlPtr old = ParseCrl(data);
        const ASN1_TIME* next = old ? X509_CRL_get0_nextUpdate(old.get()) : nullptr;
        if (next && X509_NAME_cmp(X509_CRL_get_issuer(old.get()), issuer) == 0 &&
            X509_cmp_current_time(next) < 0 && unlink(path.c_str()) == 0) {
            QLOG("CacheCrl", "Removed the expired CRL %s", path.c_str());
        }
    }
}

std::vector<X509CrlPtr> LoadCrls(const std::string& folder, const char* func) {
    std::vector<X509CrlPtr> crls;
    for (const std::string& path : ListFiles(folder, func)) {
        Bytes data;
        if (!ReadWholeFile(path, data, func)) continue;
        std::vector<X509CrlPtr> found;
        bool malformed = false;
        if (LooksLikePem(data) && data.size() <= static_cast<size_t>(INT_MAX)) {
            BioPtr bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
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
        if (malformed || found.empty()) {
            QLOG(func, "Skipped %s: not a CRL", path.c_str());
            continue;
        }
        for (X509CrlPtr& crl : found) crls.push_back(std::move(crl));
    }
    return crls;
}

// ---- Trust ----

// How each verifier error reads in the evidence of the certificate it concerns, and how bad
// it is for the whole chain. Revocation and forged or broken certificates are fatal; what a
// user could mend (a missing anchor or intermediate, a date, a bad cached CRL) is
// recoverable. Any error not listed: kStatusCertInvalid, fatal.
struct TrustErrorRow {
    int error;
    KeyStoreStatus status;
    TrustResult result;
};

constexpr TrustResult kRecoverable = TrustResult::RecoverableTrustFailure;
constexpr TrustResult kFatal = TrustResult::FatalTrustFailure;

const TrustErrorRow kTrustErrors[] = {
    {X509_V_ERR_CERT_HAS_EXPIRED, kStatusCertExpired, kRecoverable},
    {X509_V_ERR_CERT_NOT_YET_VALID, kStatusCertNotYetValid, kRecoverable},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, kStatusIssuerNotFound, kRecoverable},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, kStatusIssuerNotFound, kRecoverable},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, kStatusIssuerNotFound, kRecoverable},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, kStatusUntrustedRoot, kRecoverable},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, kStatusUntrustedRoot, kRecoverable},
    {X509_V_ERR_CERT_UNTRUSTED, kStatusUntrustedRoot, kRecoverable},
    {X509_V_ERR_CERT_REVOKED, kStatusCertRevoked, kFatal},
    {X509_V_ERR_CERT_SIGNATURE_FAILURE, kStatusCertSignatureInvalid, kFatal},
    {X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE, kStatusCertSignatureInvalid, kFatal},
    {X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY, kStatusCertSignatureInvalid, kFatal},
    {X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_CRL_SIGNATURE_FAILURE, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_CRL_NOT_YET_VALID, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_CRL_HAS_EXPIRED, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_KEYUSAGE_NO_CRL_SIGN, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_DIFFERENT_CRL_SCOPE, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_CRL_PATH_VALIDATION_ERROR, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_OUT_OF_MEM, kStatusTrustInternal, TrustResult::OtherError},
    {X509_V_ERR_UNSPECIFIED, kStatusTrustInternal, TrustResult::OtherError},
    {X509_V_ERR_STORE_LOOKUP, kStatusTrustInternal, TrustResult::OtherError},
};

TrustErrorRow Classify(int error) {
    for (const TrustErrorRow& row : kTrustErrors) {
        if (row.error == error) return row;
    }
    return {error, kStatusCertInvalid, kFatal};
}

// Orders result kinds by how bad they are; the worst of all errors is the result.
int Severity(TrustResult result) {
    switch (result) {
        case TrustResult::Proceed:
            return 0;
        case TrustResult::RecoverableTrustFailure:
            return 1;
        case TrustResult::OtherError:
            return 2;
        default:
            return 3;
    }
}

struct VerifierError {
    int depth;
    int error;
};

struct ErrorCollector {
    std::vector<VerifierError> errors;
};

// Notes every error and lets the verifier go on, so that the evidence holds all problems of
// every certificate, not only the first one.
int CollectVerifierError(int ok, X509_STORE_CTX* ctx) {
    if (ok) return 1;
    const int error = X509_STORE_CTX_get_error(ctx);
    // A CRL is not required: a certificate whose issuer has no current cached CRL passes.
    if (error == X509_V_ERR_UNABLE_TO_GET_CRL) return 1;
    auto* collector = static_cast<ErrorCollector*>(X509_STORE_CTX_get_app_data(ctx));
    if (collector) collector->errors.push_back({X509_STORE_CTX_get_error_depth(ctx), error});
    return 1;
}

// ---- Digest ----

class OpenSslDigest : public Digest {
public:
    OpenSslDigest(DigestType type, const EVP_MD* md) : type_(type), md_(md) {}

    DigestType Type() const override { return type_; }

    bool Reset() override {
        OpenSslErrorScope errors;
        ready_ = false;
        if (!context_) context_.reset(EVP_MD_CTX_new());
        ready_ = context_ && EVP_DigestInit_ex(context_.get(), md_, nullptr) == 1;
        return ready_;
    }

    bool Update(const unsigned char* data, size_t length) override {
        if (!ready_ || (!data && length != 0)) return false;
        OpenSslErrorScope errors;
        if (length != 0 && EVP_DigestUpdate(context_.get(), data, length) != 1) ready_ = false;
        return ready_;
    }

    Bytes Finish() override {
        if (!ready_) return {};
        OpenSslErrorScope errors;
        ready_ = false;
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), value, &length) != 1) return {};
        return Bytes(value, value + length);
    }

private:
    DigestType type_;
    const EVP_MD* md_;
    EvpMdCtxPtr context_;
    bool ready_ = false;
};

// ---- Keys and folders ----

bool IsRsa(const EVP_PKEY* key) { return EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA; }

std::string HomeDirectory() {
    const char* home = getenv("HOME");
    if (home && *home) return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// Creates `path` and missing parents, private to the user (the folder holds private keys).
bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        struct stat info;
        if (stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            if (slash == std::string::npos) break;
            continue;
        }
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes `data` to `path` through a hidden temporary file in the same folder and a rename.
bool WriteFileAtomically(const std::string& folder, const std::string& path, const Bytes& data) {
    std::string temporary = folder + "/.crl-XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) return false;
    FilePtr file(fdopen(fd, "wb"));
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool written = fwrite(data.data(), 1, data.size(), file.get()) == data.size();
    written = fflush(file.get()) == 0 && written;
    written = fsync(fileno(file.get())) == 0 && written;
    written = fclose(file.release()) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

// ---- FileKeyStore ----

FileKeyStore::FileKeyStore(std::string directory)
    : FileKeyStore(std::move(directory), [] {
          const char* flag = getenv("QUORVEX_SYSTEM_ROOTS");
          return flag && std::strcmp(flag, "0") == 0 ? std::string() : kSystemRootsFile;
      }()) {}

FileKeyStore::FileKeyStore(std::string directory, std::string systemRootsFile)
    : directory_(std::move(directory)), systemRootsFile_(std::move(systemRootsFile)) {}

FileKeyStore::~FileKeyStore() = default;

std::string FileKeyStore::DefaultDirectory() {
    const char* configured = getenv("QUORVEX_KEYSTORE");
    if (configured && *configured) return configured;
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + "/.quorvex/keystore";
}

std::string FileKeyStore::Folder(const char* name) const {
    // Without a directory every folder is missing: the store is empty.
    return directory_.empty() ? std::string() : directory_ + "/" + name;
}

KeyStoreStatus FileKeyStore::ListCertificates(StoreKind kind,
                                              std::vector<Bytes>& certificates) const {
    OpenSslErrorScope errors;
    certificates.clear();
    std::set<Bytes> seen;
    switch (kind) {
        case StoreKind::Personal:
            AppendUnique(LoadFolder(Folder(kPersonal), true, "ListCertificates"), true, seen,
                         certificates);
            break;
        case StoreKind::Other:
            AppendUnique(LoadFolder(Folder(kPersonal), true, "ListCertificates"), false, seen,
                         certificates);
            AppendUnique(LoadFolder(Folder(kOther), false, "ListCertificates"), false, seen,
                         certificates);
            break;
        case StoreKind::Root:
            AppendUnique(LoadFolder(Folder(kRoot), false, "ListCertificates"), false, seen,
                         certificates);
            if (!systemRootsFile_.empty()) {
                std::vector<Entry> system;
                LoadFile(systemRootsFile_, false, system, "ListCertificates");
                AppendUnique(system, false, seen, certificates);
            }
            break;
    }
    return kStatusSuccess;
}

bool FileKeyStore::HasPrivateKey(const Bytes& certificate) const {
    OpenSslErrorScope errors;
    if (certificate.empty()) return false;
    for (const Entry& entry : LoadFolder(Folder(kPersonal), true, "HasPrivateKey")) {
        if (entry.key && entry.der == certificate) return true;
    }
    return false;
}

KeyStoreStatus FileKeyStore::SignDigest(const Bytes& certificate, DigestType type,
                                        const Bytes& digest, Bytes& signature) const {
    OpenSslErrorScope errors;
    signature.clear();
    const EVP_MD* md = DigestFor(type);
    if (!md) return kStatusUnsupported;
    if (digest.size() != static_cast<size_t>(EVP_MD_get_size(md))) {
        QLOG("SignDigest", "Refused: a digest of %zu bytes for a %d-byte algorithm", digest.size(),
             EVP_MD_get_size(md));
        return kStatusInvalidInput;
    }
    EvpPkeyPtr key = FindPrivateKey(Folder(kPersonal), certificate, "SignDigest");
    if (!key) {
        QLOG("SignDigest", "No private key for the certificate");
        return kStatusItemNotFound;
    }
    if (!IsRsa(key.get())) {
        QLOG("SignDigest", "Refused: the private key is not an RSA key");
        return kStatusUnsupported;
    }
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key.get(), nullptr));
    size_t length = 0;
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), md) != 1 ||
        EVP_PKEY_sign(context.get(), nullptr, &length, digest.data(), digest.size()) != 1) {
        QLOG("SignDigest", "Signing could not start");
        return kStatusCryptoFailure;
    }
    signature.resize(length);
    if (EVP_PKEY_sign(context.get(), signature.data(), &length, digest.data(), digest.size()) !=
        1) {
        QLOG("SignDigest", "Signing failed");
        signature.clear();
        return kStatusCryptoFailure;
    }
    signature.resize(length);
    return kStatusSuccess;
}

KeyStoreStatus FileKeyStore::Decrypt(const Bytes& certificate, const Bytes& cipher,
                                     unsigned int padding, Bytes& plain) const {
    OpenSslErrorScope errors;
    plain.clear();
    if (padding != kPaddingPkcs1 && padding != kPaddingNone) {
        QLOG("Decrypt", "Refused: unknown padding %u", padding);
        return kStatusInvalidInput;
    }
    if (cipher.empty()) return kStatusInvalidInput;
    EvpPkeyPtr key = FindPrivateKey(Folder(kPersonal), certificate, "Decrypt");
    if (!key) {
        QLOG("Decrypt", "No private key for the certificate");
        return kStatusItemNotFound;
    }
    if (!IsRsa(key.get())) {
        QLOG("Decrypt", "Refused: the private key is not an RSA key");
        return kStatusUnsupported;
    }
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key.get(), nullptr));
    size_t length = 0;
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(
            context.get(), padding == kPaddingPkcs1 ? RSA_PKCS1_PADDING : RSA_NO_PADDING) != 1 ||
        EVP_PKEY_decrypt(context.get(), nullptr, &length, cipher.data(), cipher.size()) != 1) {
        QLOG("Decrypt", "Decryption could not start");
        return kStatusCryptoFailure;
    }
    Bytes result(length);
    if (EVP_PKEY_decrypt(context.get(), result.data(), &length, cipher.data(), cipher.size()) !=
        1) {
        // No detail: how a padding check failed is what an attacker would like to learn.
        QLOG("Decrypt", "Decryption failed");
        OPENSSL_cleanse(result.data(), result.size());
        return kStatusCryptoFailure;
    }
    if (length >= kMaxPlaintext) {
        OPENSSL_cleanse(result.data(), result.size());
        return kStatusCryptoFailure;
    }
    result.resize(length);
    plain = std::move(result);
    return kStatusSuccess;
}

KeyStoreStatus FileKeyStore::VerifyDigest(const Bytes& certificate, DigestType type,
                                          const Bytes& digest, const Bytes& signature) const {
    OpenSslErrorScope errors;
    const EVP_MD* md = DigestFor(type);
    if (!md) return kStatusUnsupported;
    X509Ptr parsed = ParseCertificate(certificate);
    EVP_PKEY* key = parsed ? X509_get0_pubkey(parsed.get()) : nullptr;
    if (!key || digest.size() != static_cast<size_t>(EVP_MD_get_size(md))) {
        return kStatusInvalidInput;
    }
    if (!IsRsa(key)) return kStatusUnsupported;
    if (signature.size() != static_cast<size_t>(EVP_PKEY_get_size(key))) {
        return kStatusSignatureInvalid;
    }
    EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
    if (!context || EVP_PKEY_verify_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), md) != 1) {
        return kStatusCryptoFailure;
    }
    const int verified = EVP_PKEY_verify(context.get(), signature.data(), signature.size(),
                                         digest.data(), digest.size());
    if (verified == 1) return kStatusSuccess;
    return verified == 0 ? kStatusSignatureMismatch : kStatusCryptoFailure;
}

std::unique_ptr<Digest> FileKeyStore::CreateDigest(DigestType type) const {
    const EVP_MD* md = DigestFor(type);
    if (!md) return nullptr;
    auto digest = std::make_unique<OpenSslDigest>(type, md);
    if (!digest->Reset()) return nullptr;
    return digest;
}

KeyStoreStatus FileKeyStore::PrepareTlsContext(void* sslContext,
                                               const Bytes& clientCertificate) const {
    OpenSslErrorScope errors;
    SSL_CTX* context = static_cast<SSL_CTX*>(sslContext);
    if (!context) return kStatusInvalidInput;
    X509StorePtr trust(X509_STORE_new());
    if (!trust) return kStatusCryptoFailure;
    // Anchors must be self-signed for the verifier; Other certificates only help build chains.
    for (StoreKind kind : {StoreKind::Root, StoreKind::Other}) {
        std::vector<Bytes> certificates;
        ListCertificates(kind, certificates);
        for (const Bytes& der : certificates) {
            X509Ptr certificate = ParseCertificate(der);
            if (certificate) X509_STORE_add_cert(trust.get(), certificate.get());
        }
    }
    SSL_CTX_set_cert_store(context, trust.release());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    if (clientCertificate.empty()) return kStatusSuccess;

    X509Ptr certificate = ParseCertificate(clientCertificate);
    if (!certificate) return kStatusInvalidInput;
    EvpPkeyPtr key = FindPrivateKey(Folder(kPersonal), clientCertificate, "PrepareTlsContext");
    if (!key) return kStatusItemNotFound;
    if (SSL_CTX_use_certificate(context, certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, key.get()) != 1 || SSL_CTX_check_private_key(context) != 1)
        return kStatusCryptoFailure;
    return kStatusSuccess;
}

KeyStoreStatus FileKeyStore::EvaluateTrust(const Bytes& certificate,
                                           TrustEvaluation& evaluation) const {
    OpenSslErrorScope errors;
    evaluation = TrustEvaluation();
    X509Ptr target = ParseCertificate(certificate);
    if (!target) {
        QLOG("EvaluateTrust", "Refused: not a DER certificate");
        return kStatusInvalidInput;
    }

    X509StorePtr anchors(X509_STORE_new());
    X509StackPtr intermediates(sk_X509_new_null());
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    if (!anchors || !intermediates || !context) return kStatusCryptoFailure;

    std::vector<Bytes> roots;
    ListCertificates(StoreKind::Root, roots);
    for (const Bytes& der : roots) {
        X509Ptr root = ParseCertificate(der);
        if (root) X509_STORE_add_cert(anchors.get(), root.get());
    }
    std::vector<Bytes> others;
    ListCertificates(StoreKind::Other, others);
    for (const Bytes& der : others) {
        X509Ptr other = ParseCertificate(der);
        if (other && sk_X509_push(intermediates.get(), other.get()) > 0) other.release();
    }

    const time_t now = time(nullptr);
    Asn1TimePtr nowTime(ASN1_TIME_set(nullptr, now));
    if (!nowTime) return kStatusCryptoFailure;
    // Only current CRLs take part: a stale one says nothing about today.
    int crlCount = 0;
    for (const X509CrlPtr& crl : LoadCrls(Folder(kCrls), "EvaluateTrust")) {
        if (CrlCovers(crl.get(), nowTime.get()) && X509_STORE_add_crl(anchors.get(), crl.get()))
            ++crlCount;
    }

    if (X509_STORE_CTX_init(context.get(), anchors.get(), target.get(), intermediates.get()) != 1) {
        return kStatusCryptoFailure;
    }
    X509_STORE_CTX_set_time(context.get(), 0, now);
    // CRL_CHECK_ALL asks for a CRL for every certificate of the chain; the callback lets a
    // missing one pass, so exactly the certificates whose issuer has a current cached CRL
    // are checked against it.
    if (crlCount > 0) {
        X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    }
    ErrorCollector collector;
    X509_STORE_CTX_set_app_data(context.get(), &collector);
    X509_STORE_CTX_set_verify_cb(context.get(), CollectVerifierError);
    const int verified = X509_verify_cert(context.get());
    if (verified != 1 && collector.errors.empty()) {
        collector.errors.push_back({0, X509_V_ERR_UNSPECIFIED});
    }

    if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context.get())) {
        for (int i = 0; i < sk_X509_num(chain); ++i) {
            evaluation.chain.push_back({ToDer(sk_X509_value(chain, i)), {}});
        }
    }
    if (evaluation.chain.empty()) evaluation.chain.push_back({certificate, {}});

    // The verifier reads the list of a CRL even after the CRL failed its checks: a revocation
    // found in such a CRL proves nothing.
    std::set<int> unusableCrlDepths;
    for (const VerifierError& found : collector.errors) {
        if (Classify(found.error).status == kStatusCrlUnusable) {
            unusableCrlDepths.insert(found.depth);
        }
    }
    evaluation.result = TrustResult::Proceed;
    for (const VerifierError& found : collector.errors) {
        QLOG("EvaluateTrust", "Verifier error %d (%s) at depth %d", found.error,
             X509_verify_cert_error_string(found.error), found.depth);
        if (found.error == X509_V_ERR_CERT_REVOKED && unusableCrlDepths.count(found.depth)) {
            continue;
        }
        const TrustErrorRow row = Classify(found.error);
        const size_t last = evaluation.chain.size() - 1;
        const size_t depth = found.depth < 0 ? 0 : std::min(static_cast<size_t>(found.depth), last);
        std::vector<KeyStoreStatus>& codes = evaluation.chain[depth].statusCodes;
        if (std::find(codes.begin(), codes.end(), row.status) == codes.end()) {
            codes.push_back(row.status);
        }
        if (Severity(row.result) > Severity(evaluation.result)) evaluation.result = row.result;
    }
    return kStatusSuccess;
}

KeyStoreStatus FileKeyStore::FindCachedCrl(const Bytes& issuerName, const std::string& time,
                                           Bytes& crl) const {
    OpenSslErrorScope errors;
    crl.clear();
    X509NamePtr issuer = ParseName(issuerName);
    Asn1TimePtr at = ParseTime14(time);
    if (!issuer || !at) {
        QLOG("FindCachedCrl", "Refused: unreadable issuer name or time \"%.20s\"", time.c_str());
        return kStatusInvalidInput;
    }
    const X509_CRL* newest = nullptr;
    std::vector<X509CrlPtr> crls = LoadCrls(Folder(kCrls), "FindCachedCrl");
    for (const X509CrlPtr& candidate : crls) {
        if (X509_NAME_cmp(X509_CRL_get_issuer(candidate.get()), issuer.get()) != 0 ||
            !CrlCovers(candidate.get(), at.get())) {
            continue;
        }
        if (!newest || ASN1_TIME_compare(X509_CRL_get0_lastUpdate(candidate.get()),
                                         X509_CRL_get0_lastUpdate(newest)) == 1) {
            newest = candidate.get();
        }
    }
    if (!newest) return kStatusItemNotFound;
    unsigned char* der = nullptr;
    const int length = i2d_X509_CRL(const_cast<X509_CRL*>(newest), &der);
    if (length <= 0) return kStatusCryptoFailure;
    OpenSslBytes owned(der);
    crl.assign(der, der + length);
    return kStatusSuccess;
}

KeyStoreStatus FileKeyStore::CacheCrl(const Bytes& crl, const Bytes& signer) {
    OpenSslErrorScope errors;
    X509CrlPtr parsed = ParseCrl(crl);
    X509Ptr signerCertificate = ParseCertificate(signer);
    if (!parsed || !signerCertificate) {
        QLOG("CacheCrl", "Refused: not a DER CRL and a DER certificate");
        return kStatusInvalidInput;
    }
    // The cache decides revocation later: only a CRL its issuer really signed may enter.
    EVP_PKEY* signerKey = X509_get0_pubkey(signerCertificate.get());
    if (X509_NAME_cmp(X509_CRL_get_issuer(parsed.get()),
                      X509_get_subject_name(signerCertificate.get())) != 0) {
        QLOG("CacheCrl", "Refused: the CRL issuer is not the signer");
        return kStatusCrlNotBySigner;
    }
    if ((X509_get_key_usage(signerCertificate.get()) & KU_CRL_SIGN) == 0) {
        QLOG("CacheCrl", "Refused: the signer may not sign CRLs");
        return kStatusCrlNotBySigner;
    }
    if (!signerKey || X509_CRL_verify(parsed.get(), signerKey) != 1) {
        QLOG("CacheCrl", "Refused: the CRL signature does not verify with the signer's key");
        return kStatusCrlNotBySigner;
    }

    const std::string folder = Folder(kCrls);
    unsigned char* issuerDer = nullptr;
    const int issuerLength = i2d_X509_NAME(X509_CRL_get_issuer(parsed.get()), &issuerDer);
    if (issuerLength <= 0) return kStatusCryptoFailure;
    OpenSslBytes ownedIssuer(issuerDer);
    // Named by issuer and content: caching the same CRL twice keeps one file.
    const std::string path = folder + "/" +
                             HexPrefixOfSha256(issuerDer, static_cast<size_t>(issuerLength), 16) +
                             "-" + HexPrefixOfSha256(crl.data(), crl.size(), 16) + ".crl";
    if (folder.empty() || !MakeFolders(folder) || !WriteFileAtomically(folder, path, crl)) {
        QLOG("CacheCrl", "Cannot write the CRL into %s (errno %d)", folder.c_str(), errno);
        return kStatusIoFailure;
    }
    RemoveExpiredCrls(folder, path, X509_CRL_get_issuer(parsed.get()));
    return kStatusSuccess;
}

std::string FileKeyStore::StatusText(KeyStoreStatus status) const {
    return KeyStoreStatusText(status);
}

}  // namespace Platform
