/*
 * Drives the certificate chooser for the engine. selectDefaultCertX and SelectCertificates turn
 * the user's pick into a _QUORVEX_CERTS_INFO record. ShowChooser feeds an operation's preselected
 * certificates to the chooser, and SetChooserError records why nothing was chosen.
 * NoCertificateCode is shared by both failure paths, so they report the same code.
 */
#include "engine/CertChooser.h"

#include <algorithm>
#include <vector>

#include "engine/KeyLock.h"
#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"
#include "platform/keystore/IdentityScope.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"

namespace {

// The number of entries the record's certs array holds; every count copied in or out is capped by
// it.
constexpr int kPreselectable = sizeof(_QUORVEX_CERTS_INFO::certs) / sizeof(_QUORVEX_CERT_INFO);

// Why the chooser gave no certificate, and the message number that says so (0: none).
int NoCertificateCode(const ChooseCertDlg& chooser, int& message) {
    message = 0;
    const int code = chooser.GetResultCode();
    if (code != ChooseCertDlg::kResultOk) return code;
    // A personal file the user left locked in this operation explains an empty choice better.
    int locked = 0;
    // When KeyLockCode recognises the locked-file status, it supplies both the code and the
    // message.
    if (KeyLockCode(::Platform::IdentityScope::LockedFileStatus(), locked, message)) return locked;
    message = QVEX_MSG_NO_CERTIFICATE;
    return QVEX_RESULT_NO_CERTIFICATE;
}

}  // namespace

_QUORVEX_CERTS_INFO SelectCertificates(ChooseCertDlg& chooser, int mode, const char* issuerFilter) {
    _QUORVEX_CERTS_INFO info{};
    if (chooser.ShowDialog(mode, issuerFilter) == ChooseCertDlg::kChosen &&
        chooser.GetSelectedCount() > 0) {
        info.status = QVEX_RESULT_SUCCESS;
        // A pick larger than the array keeps only its first kPreselectable certificates.
        info.count = static_cast<int16_t>(std::min(chooser.GetSelectedCount(), kPreselectable));
        for (int i = 0; i < info.count; ++i)
            QvexCertInfo::PopulateCertInfo(chooser.GetSelected(i), info.certs[i], 0);
    } else {
        int message = 0;
        info.status = static_cast<int16_t>(NoCertificateCode(chooser, message));
    }
    return info;
}

_QUORVEX_CERTS_INFO selectDefaultCertX(int mode, int16_t lang, const char* issuerFilter) {
    QLOG("selectDefaultCertX", "Entering function");
    _QUORVEX_CERTS_INFO info{};
    try {
        MsgLoaderFile::Instance()->SetLanguage(lang);
        // The identity scope and the chooser live for the whole choice and end before the record
        // is returned.
        const ::Platform::IdentityScope identities;
        ChooseCertDlgMac chooser;
        info = SelectCertificates(chooser, mode, issuerFilter);
    } catch (...) {
        QLOG("selectDefaultCertX", "Exception while choosing certificates");
        // A record partly filled before the exception is discarded.
        info = _QUORVEX_CERTS_INFO{};
        info.status = QVEX_RESULT_UNCLASSIFIED;
    }
    QLOG("selectDefaultCertX", "selectDefaultCertX status %d, %d certificates\n\n", info.status,
         info.count);
    return info;
}

int ShowChooser(ChooseCertDlg& chooser, const _QUORVEX_PROP& prop, int mode) {
    // The count comes from the page: never beyond the entries the record has.
    const int count = std::clamp<int>(prop.certsInfo.count, 0, kPreselectable);
    std::vector<Crypto::CertInfo> preselected(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        QvexCertInfo entry(prop.certsInfo.certs[i]);
        // Each record entry is converted through a temporary QvexCertInfo into the chooser's
        // CertInfo form.
        preselected[static_cast<std::size_t>(i)].Adopt(&entry);
    }
    return chooser.ShowDialog(prop.outputType, mode, prop.cCAs, preselected);
}

void SetChooserError(_QUORVEX_RESULT& result, const ChooseCertDlg& chooser) {
    int message = 0;
    const int code = NoCertificateCode(chooser, message);
    // A zero message means the chooser's own code, which is recorded with empty text.
    if (message != 0)
        SetErrorCode(result, code, message, 0);
    else
        SetErrorCode(result, code, "");
}
