/*
 * Wraps one certificate held as DER plus a parsed OpenSSL copy, with a shared key store that
 * signs, decrypts, verifies and evaluates trust. Constructors take a key store reference, an
 * identity reference (kept only when the store has its private key) or raw bytes; copies duplicate
 * the parsed form and share the store. Validate fills the time, chain and CRL statuses and the
 * status text. With revocation asked, CheckRevocationStatus finds the issuer in the Other, then
 * Root, store. It then uses the key store's CRL cache or a downloaded, issuer-verified CRL, which
 * it caches back.
 */
#include "crypto/mac/CertificateMac.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "crypto/BigIntegerUtils.h"
#include "crypto/CRLSource.h"
#include "crypto/CryptoUtils.h"
#include "crypto/Exception.h"
#include "crypto/Hash.h"
#include "crypto/mac/CRLCache.h"
#include "crypto/mac/CertStoreMac.h"
#include "crypto/mac/HashMac.h"
#include "support/Logger.h"
#include "support/OpenSslHandles.h"

namespace Crypto {

namespace {

// Display names are cut to this many bytes.
const int kMaxDisplayName = 1023;
// Results of a private-key decryption must stay below this size.
const size_t kDecryptBuffer = 8192;

// d2i_X509 takes a long length, hence the LONG_MAX bound; it advances the local pointer p, not the
// vector.
X509* parseDer(const std::vector<unsigned char>& der) {
    if (der.empty() || der.size() > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = der.data();
    return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

// The platform status as the log prints it twice ("%d %p").
void* statusPointer(::Platform::KeyStoreStatus status) {
    // Widened to pointer size so the same code can be passed to the log's "%p".
    return reinterpret_cast<void*>(static_cast<intptr_t>(status));
}

// The raw bytes of the first entry of `name` with one of `nids`, in that order of preference.
std::string displayName(const X509_NAME* name, std::initializer_list<int> nids) {
    if (!name) return std::string();
    // The first nid present in the name decides; an empty entry for it ends the search instead of
    // falling through to the next nid.
    for (const int nid : nids) {
        const int index = X509_NAME_get_index_by_NID(name, nid, -1);
        if (index < 0) continue;
        const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
        if (!data) return std::string();
        // Worked: a 2000-byte entry yields its first 1023 bytes.
        const int length = std::min(ASN1_STRING_length(data), kMaxDisplayName);
        if (length <= 0) return std::string();
        // The whole length: an embedded NUL must not shorten the name into another one.
        return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                           static_cast<size_t>(length));
    }
    return std::string();
}

std::string rfc2253(const X509_NAME* name) {
    if (!name) return std::string();
    OpenSsl::BioPtr bio(BIO_new(BIO_s_mem()));
    // The memory BIO's data is not NUL-terminated, so the length returned by BIO_get_mem_data
    // bounds the copy.
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0) return std::string();
    const char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 && data ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::vector<unsigned char> nameDer(const X509_NAME* name) {
    unsigned char* out = nullptr;
    // With *out null, i2d allocates the buffer itself; the guard frees it after the copy, on every
    // return path.
    const int length = i2d_X509_NAME(name, &out);
    OpenSsl::OpenSslBytes guard(out);
    if (length <= 0 || !out) return {};
    return std::vector<unsigned char>(out, out + length);
}

std::vector<unsigned char> crlDer(const X509_CRL* crl) {
    unsigned char* out = nullptr;
    const int length = i2d_X509_CRL(crl, &out);
    OpenSsl::OpenSslBytes guard(out);
    if (length <= 0 || !out) return {};
    return std::vector<unsigned char>(out, out + length);
}

X509_CRL* parseCrl(const std::vector<unsigned char>& der) {
    if (der.empty() || der.size() > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = der.data();
    return d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
}

// Accepts the DER of a CRL issued under `issuer`'s subject and signed with its key. Holds its
// own references, so it stays usable after the issuer certificate is gone.
CRLCheck IssuedCrlCheck(const X509* issuer) {
    // The key is up-referenced and the name duplicated, so the lambda owns both. A failed
    // up-reference yields a check that rejects everything, and a failed name copy makes every call
    // return false.
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    if (!key || EVP_PKEY_up_ref(key) != 1)
        return [](const std::vector<unsigned char>&) { return false; };
    std::shared_ptr<EVP_PKEY> ownKey(key, OpenSsl::FreeWith<EVP_PKEY, EVP_PKEY_free>());
    std::shared_ptr<X509_NAME> name(X509_NAME_dup(X509_get_subject_name(issuer)),
                                    OpenSsl::FreeWith<X509_NAME, X509_NAME_free>());
    return [ownKey, name](const std::vector<unsigned char>& der) {
        const OpenSsl::X509CrlPtr crl(parseCrl(der));
        // Both the issuer name and the signature must match; -1 from X509_CRL_verify counts as
        // failure.
        return crl && name && X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), name.get()) == 0 &&
               X509_CRL_verify(crl.get(), ownKey.get()) == 1;
    };
}

bool hasCode(const std::vector<::Platform::KeyStoreStatus>& codes,
             ::Platform::KeyStoreStatus code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

CertificateMac::CertificateMac(const KeyStoreCertificateRef& ref) {
    // An empty reference leaves the whole object empty; after a parse failure der_ and the store
    // are still kept, so Hash and OutputDER work while name and key methods return empty.
    if (!ref.store || ref.der.empty()) return;
    keyStore_ = ref.store;
    der_ = ref.der;
    x509_.reset(parseDer(der_));
    if (!x509_) QLOG("CertificateMac", "CertRef Certificate parsing failed!");
}

CertificateMac::CertificateMac(const KeyStoreIdentityRef& ref) {
    // Without a private key in the store, nothing is set and identity_ stays false;
    // CertStoreMac::Next relies on this to skip the item.
    if (!ref.store || ref.der.empty() || !ref.store->HasPrivateKey(ref.der)) return;
    keyStore_ = ref.store;
    identity_ = true;
    der_ = ref.der;
    x509_.reset(parseDer(der_));
    if (!x509_) QLOG("CertificateMac", "IdentityRef Certificate parsing failed !");
}

CertificateMac::CertificateMac(const unsigned char* der, unsigned long length,
                               std::shared_ptr<::Platform::KeyStore> keyStore) {
    if (der && length > 0) der_.assign(der, der + length);
    x509_.reset(parseDer(der_));
    // On a parse failure no key store is attached, so VerifyHash and SignHash return early.
    if (!x509_) {
        QLOG("CertificateMac", "Data Certificate parsing failed !");
        // The key store takes certificates only: no reference for other bytes.
        const ::Platform::KeyStoreStatus status = ::Platform::kStatusInvalidInput;
        QLOG("CertificateMac", "Certificate parsing failed %d %p !", status, statusPointer(status));
        return;
    }
    keyStore_ = keyStore ? std::move(keyStore)
                         : std::shared_ptr<::Platform::KeyStore>(::Platform::CreateKeyStore());
}

CertificateMac::CertificateMac(const CertificateMac& other) : Certificate() { CopyFrom(other); }

CertificateMac& CertificateMac::operator=(const CertificateMac& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

Certificate& CertificateMac::operator=(Certificate const& other) {
    // Assigning from any other Certificate subclass leaves this object unchanged.
    if (const auto* mac = dynamic_cast<const CertificateMac*>(&other)) *this = *mac;
    return *this;
}

CertificateMac::~CertificateMac() = default;

void CertificateMac::CopyFrom(const CertificateMac& other) {
    // Every reference follows the source, absent ones included: a reference kept from the
    // former certificate would sign or decrypt with another certificate's key.
    x509_.reset(other.x509_ ? X509_dup(other.x509_.get()) : nullptr);
    der_ = other.der_;
    keyStore_ = other.keyStore_;
    identity_ = other.identity_;
    // A key-lock status seen by the source stays with the copy, so a locked key keeps being
    // refused.
    keyLock_ = other.keyLock_;
    error_ = 0;
    ResetValidation();
}

void CertificateMac::ResetValidation() {
    timeValidity_ = Unknown;
    chainValidity_ = Unknown;
    crlValidity_ = Unknown;
    // One character per check, X meaning not determined; Validate sets index 0 for time, 1 for
    // chain and 3 for CRL.
    status_ = "XXXX";
}

std::string CertificateMac::Subject() {
    if (!x509_) return std::string();
    // Preference CN, OU, O, then e-mail, so a certificate with a common name is shown by it.
    return displayName(
        X509_get_subject_name(x509_.get()),
        {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress});
}

std::string CertificateMac::Issuer() {
    if (!x509_) return std::string();
    // A different preference order: OU, O, CN, then e-mail. CRLDownloaderMac::Skipped compares
    // this text with the configured issuer.
    return displayName(
        X509_get_issuer_name(x509_.get()),
        {NID_organizationalUnitName, NID_organizationName, NID_commonName, NID_pkcs9_emailAddress});
}

std::string CertificateMac::SubjectDN() {
    return x509_ ? rfc2253(X509_get_subject_name(x509_.get())) : std::string();
}

std::string CertificateMac::IssuerDN() {
    return x509_ ? rfc2253(X509_get_issuer_name(x509_.get())) : std::string();
}

bool CertificateMac::HasPrivateKey() { return identity_; }

BigInteger CertificateMac::SerialNumber() {
    if (!x509_) return BigInteger();
    const ASN1_INTEGER* serial = X509_get0_serialNumber(x509_.get());
    if (!serial || serial->length <= 0 || !serial->data) return BigInteger();
    std::vector<unsigned char> bytes(serial->data, serial->data + serial->length);
    // The ASN.1 content bytes are big-endian; they are reversed before dataToBigInteger, the
    // byte-reversed form PublicKeyRSA's numbers also use. The sign is always taken as positive.
    std::reverse(bytes.begin(), bytes.end());
    return dataToBigInteger(bytes.data(), static_cast<BigInteger::Index>(bytes.size()),
                            BigInteger::positive);
}

std::vector<unsigned char> CertificateMac::Hash() {
    if (der_.empty()) return {};
    HashMac sha1(Crypto::Hash::SHA1);
    for (size_t done = 0; done < der_.size();) {
        // FeedData takes an unsigned int, so DER larger than UINT_MAX bytes is fed in pieces of at
        // most that size.
        const size_t piece = std::min<size_t>(der_.size() - done, UINT_MAX);
        sha1.FeedData(der_.data() + done, static_cast<unsigned int>(piece));
        done += piece;
    }
    std::vector<unsigned char> digest = sha1.GetData();
    QLOG("Hash", "Hashing %d bytes of DER result is %s", static_cast<int>(der_.size()),
         ByteBufferToHex(digest).c_str());
    return digest;
}

std::vector<unsigned char> CertificateMac::SKI() {
    if (!x509_) return {};
    // Makes OpenSSL decode and cache the extensions.
    X509_check_ca(x509_.get());
    const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x509_.get());
    // A certificate without the subject key identifier extension gives an empty vector.
    if (!ski || ski->length <= 0 || !ski->data) return {};
    return std::vector<unsigned char>(ski->data, ski->data + ski->length);
}

bool CertificateMac::OutputDER(std::vector<unsigned char>& out) {
    // Always true, even when der_ is empty, in which case the output is empty too.
    out = der_;
    return true;
}

// This class holds no CRL, so there is never one to output.
bool CertificateMac::OutputCRL(std::vector<unsigned char>&) { return false; }

time_t CertificateMac::NotAfter() {
    // Zero without a parsed certificate.
    return x509_ ? CryptoUtils::ASN1_TIME_to_time_t(X509_get0_notAfter(x509_.get())) : 0;
}

CryptoStatus CertificateMac::TimeValidity() { return timeValidity_; }
CryptoStatus CertificateMac::ChainValidity() { return chainValidity_; }
CryptoStatus CertificateMac::CRLValidity() { return crlValidity_; }
std::string CertificateMac::Status() { return status_; }
int CertificateMac::Error() { return error_; }

int CertificateMac::GetAlgorithm() {
    // Without a parsed copy there is no key to name: answering RSA would be a guess.
    EVP_PKEY* key = x509_ ? X509_get0_pubkey(x509_.get()) : nullptr;
    if (!key) throw Exception("No public key found in certificate!");
    // 0 for RSA, 1 for DSA; any other key type throws, as a missing key does.
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_RSA:
            return 0;
        case EVP_PKEY_DSA:
            return 1;
        default:
            throw Exception("Unknown key type !");
    }
}

std::set<KeyUsage::Usages> CertificateMac::CertKeyUsage() {
    // Any is always present; without a parsed certificate or a key usage extension it is the only
    // entry.
    std::set<KeyUsage::Usages> usages{KeyUsage::Any};
    if (!x509_) return usages;
    X509_check_ca(x509_.get());
    if (!(X509_get_extension_flags(x509_.get()) & EXFLAG_KUSAGE)) return usages;
    const uint32_t bits = X509_get_key_usage(x509_.get());
    // X509_get_key_usage gives UINT32_MAX when no usage is recorded; both values are treated as
    // unrestricted.
    if (bits == 0xFFFF || bits == UINT32_MAX) return usages;
    static const struct {
        uint32_t bit;
        KeyUsage::Usages usage;
    } kTable[] = {
        {0x80, KeyUsage::DigitalSignature}, {0x40, KeyUsage::NonRepudiation},
        {0x20, KeyUsage::KeyEncipherment},  {0x10, KeyUsage::DataEncipherment},
        {0x08, KeyUsage::KeyAgreement},     {0x04, KeyUsage::KeyCertSign},
        {0x02, KeyUsage::CRLSign},
    };
    // Worked: bits 0xA0 add DigitalSignature and KeyEncipherment to Any. Bits 0x01 and 0x8000 have
    // no entry and are not mapped.
    for (const auto& entry : kTable) {
        if (bits & entry.bit) usages.insert(entry.usage);
    }
    return usages;
}

void CertificateMac::NoteKeyStatus(::Platform::KeyStoreStatus status) {
    // Only key-lock statuses stick; once one is stored, SignHash and Decrypt refuse without asking
    // the store, until a copy replaces keyLock_.
    if (::Platform::IsKeyLockStatus(status)) keyLock_ = status;
}

std::vector<unsigned char> CertificateMac::SignHash(Crypto::Hash* hash) {
    // Needs an identity; any refusal or store failure gives an empty signature.
    if (!hash || !identity_ || !keyStore_ || keyLock_ != ::Platform::kStatusSuccess) return {};
    const std::vector<unsigned char> digest = hash->GetData();
    if (digest.empty()) return {};
    std::vector<unsigned char> signature;
    const ::Platform::KeyStoreStatus status = keyStore_->SignDigest(
        der_, CryptoUtils::HashTypeToAlgo(hash->GetHashType()), digest, signature);
    NoteKeyStatus(status);
    if (status != ::Platform::kStatusSuccess) return {};
    return signature;
}

CryptoStatus CertificateMac::VerifyHash(Crypto::Hash* hash, std::vector<unsigned char>* signature) {
    if (!keyStore_ || !hash || !signature || !x509_) {
        QLOG("VerifyHash", "Failed because empty objects !");
        return Unknown;
    }
    if (!X509_get0_pubkey(x509_.get())) {
        const ::Platform::KeyStoreStatus status = ::Platform::kStatusInvalidInput;
        QLOG("VerifyHash", "Failed to get public key with status %d %p !", status,
             statusPointer(status));
        return Unknown;
    }
    const std::vector<unsigned char> digest = hash->GetData();
    if (digest.empty()) return Unknown;
    const ::Platform::KeyStoreStatus status = keyStore_->VerifyDigest(
        der_, CryptoUtils::HashTypeToAlgo(hash->GetHashType()), digest, *signature);
    // Only a mismatch or invalid-signature status means Invalid; any other store error leaves the
    // result Unknown.
    if (status == ::Platform::kStatusSuccess) return Valid;
    if (status == ::Platform::kStatusSignatureMismatch ||
        status == ::Platform::kStatusSignatureInvalid) {
        return Invalid;
    }
    return Unknown;
}

std::vector<unsigned char> CertificateMac::Decrypt(const std::vector<unsigned char>& data,
                                                   unsigned int padding) {
    if (!identity_ || !keyStore_ || data.empty() || keyLock_ != ::Platform::kStatusSuccess)
        return {};
    std::vector<unsigned char> plain;
    const ::Platform::KeyStoreStatus status = keyStore_->Decrypt(der_, data, padding, plain);
    NoteKeyStatus(status);
    // Worked: a plaintext of 8192 bytes or more is returned empty, as a failure would be.
    if (status != ::Platform::kStatusSuccess || plain.size() >= kDecryptBuffer) return {};
    return plain;
}

bool CertificateMac::DownloadCRL(const CRLCheck& check, std::vector<unsigned char>& out) {
    out.clear();
    const std::shared_ptr<CRLSource> source = CRLSource::Installed();
    bool fetched = false;
    try {
        fetched = source && source->Fetch(*this, check, out);
    } catch (...) {
        // Validation reports by status: a source that could not even start (no thread, no
        // memory) leaves the revocation unknown.
        QLOG("DownloadCRL", "The CRL download could not be run");
    }
    if (!fetched) {
        out.clear();
        return false;
    }
    // Success needs both a completed fetch and at least one byte.
    return !out.empty();
}

bool CertificateMac::IsRevoked(const X509_CRL* crl) const {
    if (!crl || !x509_) return false;
    const ASN1_INTEGER* serial = X509_get0_serialNumber(x509_.get());
    STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(const_cast<X509_CRL*>(crl));
    if (!serial || !revoked) return false;
    // A match on the serial number alone marks the certificate revoked; entry dates and reasons
    // are not consulted.
    for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
        const ASN1_INTEGER* listed =
            X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(revoked, i));
        if (listed && ASN1_INTEGER_cmp(listed, serial) == 0) return true;
    }
    return false;
}

void CertificateMac::Validate(bool checkRevocation) {
    ResetValidation();
    if (!x509_) return;

    const time_t now = time(nullptr);
    const time_t notBefore = CryptoUtils::ASN1_TIME_to_time_t(X509_get0_notBefore(x509_.get()));
    const time_t notAfter = CryptoUtils::ASN1_TIME_to_time_t(X509_get0_notAfter(x509_.get()));
    // The bounds themselves count as invalid: a time equal to notBefore or notAfter fails.
    timeValidity_ = (now <= notBefore || now >= notAfter) ? Invalid : Valid;
    status_[0] = timeValidity_ == Valid ? '1' : '0';

    CertStoreMac store(keyStore_);
    // If the store cannot be opened or trust cannot be evaluated, chain and CRL stay Unknown and
    // error_ stays 0.
    if (!store.Open(CertStore::Other)) {
        QLOG("Validate", "Failed to open Other certificate store !");
        return;
    }

    ::Platform::TrustEvaluation evaluation;
    const ::Platform::KeyStoreStatus status = store.GetKeyStore()->EvaluateTrust(der_, evaluation);
    if (status != ::Platform::kStatusSuccess) {
        QLOG("Validate", "SecTrustEvaluate failed %d %p", status, statusPointer(status));
        return;
    }

    // The key store may report the leaf as revoked during trust evaluation; that marks the CRL
    // invalid even when no revocation check is asked.
    if (!evaluation.chain.empty() &&
        hasCode(evaluation.chain.front().statusCodes, ::Platform::kStatusCertRevoked)) {
        crlValidity_ = Invalid;
        status_[3] = '0';
    }

    const uint32_t result = static_cast<uint32_t>(evaluation.result);
    switch (evaluation.result) {
        case ::Platform::TrustResult::Deny:
        case ::Platform::TrustResult::RecoverableTrustFailure:
        case ::Platform::TrustResult::FatalTrustFailure:
            QLOG("Validate", "Got bad trust result %u %p", result,
                 reinterpret_cast<void*>(static_cast<uintptr_t>(result)));
            chainValidity_ = Invalid;
            status_[1] = '0';
            break;
        case ::Platform::TrustResult::Proceed:
            chainValidity_ = Valid;
            status_[1] = '1';
            break;
        // An unrecognised result leaves chainValidity_ Unknown, so CheckRevocationStatus will not
        // try the CRL.
        default:
            QLOG("Validate", "Got unknown trust result %u %p", result,
                 reinterpret_cast<void*>(static_cast<uintptr_t>(result)));
            break;
    }

    if (checkRevocation) CheckRevocationStatus(store);
    // Set only when the whole path was run; the early returns above leave it 0.
    error_ = 1;
}

void CertificateMac::CheckRevocationStatus(CertStore& store) {
    // Only a trusted chain is checked further. A revocation the trust evidence proved stays:
    // asking for the revocation check must not turn a known revocation into "unknown".
    if (chainValidity_ != Valid) {
        if (crlValidity_ != Invalid) {
            crlValidity_ = Unknown;
            status_[3] = 'X';
        }
        return;
    }

    const std::string issuerDN = IssuerDN();
    auto* macStore = dynamic_cast<CertStoreMac*>(&store);
    if (!macStore || !macStore->GetKeyStore()) {
        QLOG("CheckRevocationStatus",
             "Failed to get DLDB handle from the other certs. certificate store !");
        return;
    }
    const std::shared_ptr<::Platform::KeyStore>& keyStore = macStore->GetKeyStore();

    const char* keychain = "USER";
    // The issuer is looked up by its RFC 2253 name, first in the given store and then among the
    // roots; keychain only labels the log line.
    Certificate* issuer = store.FindBySubject(issuerDN);
    // Declared before any use of issuer, because a root found there is owned by this store and
    // must outlive the pointer.
    CertStoreMac roots(keyStore);
    if (!issuer && roots.Open(CertStore::Root)) {
        issuer = roots.FindBySubject(issuerDN);
        keychain = "SYSTEM";
    }
    auto* issuerMac = dynamic_cast<CertificateMac*>(issuer);
    const X509* issuerX509 = issuerMac ? issuerMac->GetX509() : nullptr;
    EVP_PKEY* issuerKey = issuerX509 ? X509_get0_pubkey(issuerX509) : nullptr;
    if (!issuerKey) {
        QLOG("CheckRevocationStatus",
             "Failed to find issuer certificate or certificate decoding failed !");
        return;
    }
    QLOG("CheckRevocationStatus",
         "Issuer certificate found in %s keychain, SUBJECT = |%s|  ISSUER = |%s|", keychain,
         issuerMac->SubjectDN().c_str(), issuerMac->IssuerDN().c_str());

    // The CRL that can list this certificate is issued under the issuer certificate's own
    // name (its subject), which is this certificate's issuer name.
    const std::vector<unsigned char> crlIssuer = nameDer(X509_get_subject_name(issuerX509));
    // A name that cannot be encoded leaves the CRL status unchanged.
    if (crlIssuer.empty()) return;

    std::vector<unsigned char> cached;
    // A null time asks for the CRL current now.
    if (CRLCache::Lookup(*keyStore, crlIssuer, nullptr, cached) == ::Platform::kStatusSuccess) {
        QLOG("CheckRevocationStatus", "The CRL was found in cache!");
        // The cache holds only CRLs verified against their signer and current now, so the
        // cached list decides, as a fresh download would.
        const OpenSsl::X509CrlPtr crl(parseCrl(cached));
        // Unparseable cached bytes end the check with the status left Unknown, without trying a
        // download.
        if (crl) {
            const bool revoked = IsRevoked(crl.get());
            crlValidity_ = revoked ? Invalid : Valid;
            status_[3] = revoked ? '0' : '1';
        }
        return;
    }

    std::vector<unsigned char> downloaded;
    // The check makes the downloader reject, at each location, any bytes that are not a CRL signed
    // by this issuer.
    const bool gotCrl = DownloadCRL(IssuedCrlCheck(issuerX509), downloaded);
    QLOG("CheckRevocationStatus", "CRL Download was %s",
         gotCrl ? "SUCCESSFUL" : "NOT SUCCESSFULL !");
    if (!gotCrl) return;

    const OpenSsl::X509CrlPtr crl(parseCrl(downloaded));
    if (!crl) {
        QLOG("CheckRevocationStatus", "CRL decoding failed!");
        return;
    }
    QLOG("CheckRevocationStatus", "CRL decoding succeeded.");

    const ASN1_TIME* nextUpdate = X509_CRL_get0_nextUpdate(crl.get());
    // A CRL without a next update, or one whose next update is not later than now, leaves the
    // status Unknown.
    if (!nextUpdate || CryptoUtils::ASN1_TIME_to_time_t(nextUpdate) <= time(nullptr)) {
        QLOG("CheckRevocationStatus", "CRL NextUpdate time is in the past ! - NOT OK!");
        return;
    }
    QLOG("CheckRevocationStatus", "CRL NextUpdate time is in the future. - OK");

    // Only 1 is a verified signature; -1 is an error of the check, not a match.
    if (X509_CRL_verify(crl.get(), issuerKey) != 1) {
        QLOG("CheckRevocationStatus", "CRL Signature is INVALID !");
        return;
    }
    QLOG("CheckRevocationStatus", "CRL Signature is valid.");

    std::vector<unsigned char> issuerDer;
    issuerMac->OutputDER(issuerDer);
    // A caching failure is only logged; the downloaded CRL still decides the status below.
    const ::Platform::KeyStoreStatus cacheStatus = keyStore->CacheCrl(crlDer(crl.get()), issuerDer);
    if (cacheStatus != ::Platform::kStatusSuccess) {
        QLOG("CheckRevocationStatus", "Failed to cache the CRL in the user keychain %d %p",
             cacheStatus, statusPointer(cacheStatus));
    }

    if (IsRevoked(crl.get())) {
        QLOG("CheckRevocationStatus", "Certificate is REVOKED!");
        crlValidity_ = Invalid;
        status_[3] = '0';
    } else {
        QLOG("CheckRevocationStatus", "Certificate is NOT REVOKED.");
        crlValidity_ = Valid;
        status_[3] = '1';
    }
}

}  // namespace Crypto
