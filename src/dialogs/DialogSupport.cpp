/*
 * Builds the data the window layer shows for certificates: list rows, key-location labels, a
 * details view and status rows. The details view holds UTC validity, fingerprints and key usages.
 * Status rows map Valid, Invalid and Unknown to an icon and a message. Most texts travel as
 * message numbers. Labels that need substitution, and key-usage names, are resolved here through
 * MsgLoaderFile. Each RowMessages constant pairs a check name with its three messages for
 * RowFromStatus and RowFromChar.
 */
#include "dialogs/DialogSupport.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>

#include "crypto/BigIntegerUtils.h"
#include "support/MsgLoader.h"
#include "support/Util.h"

namespace DialogSupport {

using ::Platform::UI::StatusIcon;
using ::Platform::UI::StatusRow;
namespace M = DialogMessages;

const RowMessages kTimeRow = {"time", M::kTimeValid, M::kTimeInvalid, M::kTimeUnknown};
const RowMessages kChainRow = {"chain", M::kChainValid, M::kChainInvalid, M::kChainUnknown};
const RowMessages kSignatureRow = {"signature", M::kSignatureValid, M::kSignatureInvalid,
                                   M::kSignatureInvalid};
const RowMessages kRevocationRow = {"revocation", M::kRevocationValid, M::kRevocationInvalid,
                                    M::kRevocationUnknown};

::Platform::UI::CertificateRow MakeCertificateRow(Crypto::Certificate& certificate) {
    ::Platform::UI::CertificateRow row;
    row.subject = certificate.Subject();
    row.issuer = certificate.Issuer();
    row.expires = Util::TimeToDateString(certificate.NotAfter());
    row.serial = bigIntegerToString(certificate.SerialNumber());
    return row;
}

std::string KeyLocationText(const ::Platform::KeyLocation& location) {
    // File is the default, so any kind other than Token and Firefox shows as a file.
    int message = DialogMessages::kLocationFile;
    if (location.kind == ::Platform::KeyLocationKind::Token)
        message = DialogMessages::kLocationToken;
    if (location.kind == ::Platform::KeyLocationKind::Firefox)
        message = DialogMessages::kLocationFirefox;
    // The label is the user's (a file or token name), not a format.
    std::string text = MsgLoaderFile::Instance()->Message(message);
    // Only the first "%s" is replaced; a message without one comes back without the label.
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, location.label);
    return text;
}

std::string KeyLocationText(Crypto::CertificateMac& certificate) {
    const std::shared_ptr<::Platform::KeyStore>& store = certificate.GetKeyStore();
    ::Platform::Bytes bytes;
    // A missing key store, or DER output that fails or is empty, gives an empty text without a
    // lookup.
    if (!store || !certificate.OutputDER(bytes) || bytes.empty()) return {};
    ::Platform::KeyLocation location;
    return store->FindKeyLocation(bytes, location) ? KeyLocationText(location) : std::string();
}

namespace {

// Day.month.year hours:minutes:seconds UTC; "" for a time OpenSSL cannot read.
std::string UtcText(const ASN1_TIME* time) {
    tm parts{};
    // ASN1_TIME_to_tm returns 1 on success; a null time or a failure gives the empty string.
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return {};
    char text[40];
    // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900.
    snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d UTC", parts.tm_mday,
             parts.tm_mon + 1, parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// Upper-case hex byte pairs separated by ':', as certificate viewers show fingerprints.
std::string Fingerprint(const std::vector<unsigned char>& der, const EVP_MD* digest) {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest sets `length` to the digest size: 20 bytes for SHA-1, 32 for SHA-256.
    if (der.empty() || !EVP_Digest(der.data(), der.size(), value, &length, digest, nullptr))
        return {};
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[4];
        // The first pair gets no separator: bytes 0xAB, 0x01 become "AB:01".
        snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", value[i]);
        out += pair;
    }
    return out;
}

std::string KeyUsageText(const std::set<Crypto::KeyUsage::Usages>& usages) {
    // Indexed by the numeric value of Usages, so this order must follow that enum.
    static const int kNames[] = {M::kUsageAny,
                                 M::kUsageDataEncipherment,
                                 M::kUsageDigitalSignature,
                                 M::kUsageKeyAgreement,
                                 M::kUsageKeyCertSign,
                                 M::kUsageKeyEncipherment,
                                 M::kUsageNonRepudiation,
                                 M::kUsageCRLSign};
    std::string out;
    for (const Crypto::KeyUsage::Usages usage : usages) {
        // Any is always in the set; alone it means the key is not restricted.
        if (usage == Crypto::KeyUsage::Any && usages.size() > 1) continue;
        const auto index = static_cast<std::size_t>(usage);
        // Values past the end of the table are skipped rather than read out of bounds.
        if (index >= sizeof kNames / sizeof kNames[0]) continue;
        if (!out.empty()) out += ", ";
        out += MsgLoaderFile::Instance()->Message(kNames[index]);
    }
    return out;
}

}  // namespace

::Platform::UI::CertificateDetailsView MakeCertificateDetails(Crypto::CertificateMac& certificate) {
    // Texts, DER bytes and any validation come from the copy; only the X509 pointer is read from
    // the original.
    Crypto::CertificateMac copy(certificate);
    const X509* x509 = certificate.GetX509();
    std::vector<unsigned char> der;
    // If der stays empty, both fingerprints below are empty strings.
    copy.OutputDER(der);
    ::Platform::UI::CertificateDetailsView view;
    view.title = M::kDetailsTitle;
    view.closeButton = M::kDetailsClose;
    view.fields = {
        {M::kDetailsSubject, copy.SubjectDN()},
        {M::kDetailsIssuer, copy.IssuerDN()},
        {M::kDetailsValidFrom, UtcText(x509 ? X509_get0_notBefore(x509) : nullptr)},
        {M::kDetailsValidUntil, UtcText(x509 ? X509_get0_notAfter(x509) : nullptr)},
        {M::kColumnSerial, bigIntegerToString(copy.SerialNumber())},
        {M::kDetailsSha1, Fingerprint(der, EVP_sha1())},
        {M::kDetailsSha256, Fingerprint(der, EVP_sha256())},
        {M::kDetailsKeyUsage, KeyUsageText(copy.CertKeyUsage())},
    };
    view.chainLabel = M::kDetailsChain;
    // The copy starts unvalidated: keep what the caller's validation found.
    if (certificate.ChainValidity() == Crypto::Unknown) {
        copy.Validate(false);
        // The status is read from the copy, because the copy is the one just validated.
        view.chain = RowFromStatus(kChainRow, copy.ChainValidity());
    } else {
        view.chain = RowFromStatus(kChainRow, certificate.ChainValidity());
    }
    return view;
}

StatusRow RowFromStatus(const RowMessages& messages, int value) {
    StatusRow row;
    row.check = messages.check;
    // Values other than these three leave the row at its defaults.
    switch (value) {
        case Crypto::Valid:
            row.icon = StatusIcon::Ok;
            row.message = messages.valid;
            break;
        case Crypto::Invalid:
            row.icon = StatusIcon::Bad;
            row.message = messages.invalid;
            break;
        case Crypto::Unknown:
            row.icon = StatusIcon::Unknown;
            row.message = messages.unknown;
            break;
        default:
            break;
    }
    return row;
}

StatusRow RowFromChar(const RowMessages& messages, char value) {
    // Example: '1' gives Valid, '0' gives Invalid, and '?' or '\0' gives Unknown.
    return RowFromStatus(messages, value == '1'   ? Crypto::Valid
                                   : value == '0' ? Crypto::Invalid
                                                  : Crypto::Unknown);
}

}  // namespace DialogSupport
