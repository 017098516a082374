#pragma once

#include "crypto/Certificate.h"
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
};

}  // namespace DialogMessages

namespace DialogSupport {

// Subject and issuer display names, the end of validity as day.month.year (local date; ""
// when it cannot be converted) and the serial number in decimal.
::Platform::UI::CertificateRow MakeCertificateRow(Crypto::Certificate& certificate);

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
