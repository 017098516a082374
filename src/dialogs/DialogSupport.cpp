#include "dialogs/DialogSupport.h"

#include "crypto/BigIntegerUtils.h"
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

StatusRow RowFromStatus(const RowMessages& messages, int value) {
    StatusRow row;
    row.check = messages.check;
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
    return RowFromStatus(messages, value == '1'   ? Crypto::Valid
                                   : value == '0' ? Crypto::Invalid
                                                  : Crypto::Unknown);
}

}  // namespace DialogSupport
