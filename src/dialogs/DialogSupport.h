#pragma once

#include "crypto/Certificate.h"
#include "crypto/mac/CertificateMac.h"
#include "platform/ui/DialogToolkit.h"

// What the dialogs share: the message numbers of their texts and the making of certificate
// rows and status rows for the window layer. Main thread only.
namespace DialogMessages {

enum : int {
    kChooserPromptEncrypt = 155,    // mode bit 2 (encryption and decryption)
    kChooserPromptOther = 156,      // mode bit 4
    kChooserPromptTimestamp = 157,  // mode bit 8
    kChooserPromptSign = 158,       // any other mode
    kColumnIssuedTo = 159,
    kColumnIssuedBy = 160,
    kColumnExpires = 161,
    kColumnSerial = 162,
    kChooserTitle = 163,
    kHmacPrompt = 164,
    kStatusTitle = 165,
    kSelectSignature = 167,
    kOk = 168,
    kCancel = 169,
    kShowCertificate = 170,
    kTimestampBox = 171,
    kDigest = 172,
    kDigestAlgorithm = 173,
    kCreationTime = 174,
    kTimestampSerial = 175,
    kPolicy = 176,
    kHmacNewPrompt = 179,
    kHmacRepeatPrompt = 180,
    kConsentPrompt = 600,  // "%s" stands for the site
    kConsentAllow = 602,
    kConsentDeny = 603,
    kConsentTitle = 604,
    // Status rows: passed, failed, unknown.
    kTimeValid = 128,
    kTimeInvalid = 129,
    kTimeUnknown = 130,
    kChainValid = 131,
    kChainInvalid = 132,
    kChainUnknown = 133,
    kRevocationValid = 134,
    kRevocationInvalid = 135,
    kRevocationUnknown = 136,
    kSignatureValid = 137,
    kSignatureInvalid = 138,  // also shown for a signature whose status is unknown
    // The certificate details window.
    kDetailsTitle = 740,
    kDetailsSubject = 741,
    kDetailsIssuer = 742,
    kDetailsValidFrom = 743,
    kDetailsValidUntil = 744,
    kDetailsSha1 = 745,
    kDetailsSha256 = 746,
    kDetailsKeyUsage = 747,
    kDetailsChain = 748,
    kDetailsClose = 749,
    // Key usages, in the order of Crypto::KeyUsage::Usages (Any: no restriction).
    kUsageAny = 750,
    kUsageDataEncipherment = 751,
    kUsageDigitalSignature = 752,
    kUsageKeyAgreement = 753,
    kUsageKeyCertSign = 754,
    kUsageKeyEncipherment = 755,
    kUsageNonRepudiation = 756,
    kUsageCRLSign = 757,
    kHmacMismatch = 758,  // the repeated password differs
    // The password or PIN prompt of a locked key, and where an identity lives ("%s": its
    // file or token label).
    kKeyPasswordTitle = 760,
    kKeyPasswordPrompt = 761,
    kKeyPasswordWrong = 762,
    kKeyPasswordRemember = 763,
    kColumnLocation = 766,
    kLocationFile = 767,
    kLocationToken = 768,
    kLocationFirefox = 769,
};

}  // namespace DialogMessages

namespace DialogSupport {

// Subject and issuer display names, the end of validity as day.month.year (local date; ""
// when it cannot be converted) and the serial number in decimal.
::Platform::UI::CertificateRow MakeCertificateRow(Crypto::Certificate& certificate);

// Where the private key of `certificate` lives, as the user reads it ("File signer.p12",
// "Token My Card"); "" when the key store holds no key for it.
std::string KeyLocationText(Crypto::CertificateMac& certificate);
// The same for a location the key store gave.
std::string KeyLocationText(const ::Platform::KeyLocation& location);

// What the details window shows of `certificate`: subject and issuer DN, validity (UTC),
// serial in decimal, SHA-1 and SHA-256 fingerprints of the DER bytes, key usages (in the
// current language) and the chain status. A certificate whose chain was not decided yet is
// validated for this, as a copy without revocation, so the caller's certificate is untouched.
::Platform::UI::CertificateDetailsView MakeCertificateDetails(Crypto::CertificateMac& certificate);

// Messages of one status row: passed, failed, unknown.
struct RowMessages {
    const char* check;
    int valid;
    int invalid;
    int unknown;
};

extern const RowMessages kTimeRow;
extern const RowMessages kChainRow;
extern const RowMessages kSignatureRow;
extern const RowMessages kRevocationRow;

// From a check's value: Valid, Invalid or Unknown give their icon and message; any other
// value leaves the row empty (icon None, message 0).
::Platform::UI::StatusRow RowFromStatus(const RowMessages& messages, int value);
// From a status character: '1' passed, '0' failed, anything else unknown.
::Platform::UI::StatusRow RowFromChar(const RowMessages& messages, char value);

}  // namespace DialogSupport
