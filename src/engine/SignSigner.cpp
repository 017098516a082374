/*
 * Picks and vets the signing certificate for one call. Choose must succeed before Check, since
 * Check dereferences certificate_ without a null test. Check validates first, records the
 * certificate's entry, and then applies only the status checks the option word leaves in force.
 */
#include "engine/SignSigner.h"

#include <stdexcept>
#include <string>

#include "crypto/mac/CertificateMac.h"
#include "engine/CertChooser.h"
#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"
#include "support/Logger.h"

SignSigner::SignSigner() = default;

SignSigner::~SignSigner() = default;

bool SignSigner::Choose(const _QUORVEX_PROP& prop, _QUORVEX_RESULT& result) {
    chooser_ = std::make_unique<ChooseCertDlgMac>();
    ShowChooser(*chooser_, prop, ChooseCertDlg::kModeSign);
    // No selection means the chooser stored its own reason, which is copied into result.
    if (chooser_->GetSelectedCount() == 0) {
        SetChooserError(result, *chooser_);
        return false;
    }
    QLOG("signX", "Getting certificate properties");
    certificate_ = chooser_->GetSelected(0);
    // A nonzero count can still yield a null entry; that is reported as no certificate in the
    // caller's language.
    if (!certificate_) {
        SetErrorCode(result, QVEX_RESULT_NO_CERTIFICATE, QVEX_MSG_NO_CERTIFICATE, prop.lang);
        return false;
    }
    return true;
}

bool SignSigner::Check(int32_t outputType, _QUORVEX_RESULT& result) {
    const bool checkCrl = isOutputType(outputType, QVEX_OPTION_CHECK_CRL);
    QLOG("signX", "Validating certificate status");
    certificate_->Validate(checkCrl);
    QLOG("signX", "Certificate status examined");
    // The entry is added only while result has room, so with kQvexResultEntries entries already
    // present it is skipped while the checks still run. It is written even when a check below then
    // fails.
    if (result.infoCount < kQvexResultEntries) {
        QvexCertInfo::PopulateCertInfo(certificate_, result.certInfo[result.infoCount], outputType);
        ++result.infoCount;
    }
    QLOG("signX", "Certificate properties populated");
    // Time is tested before chain, so a certificate that is both expired and untrusted reports the
    // time error.
    if (!isOutputType(outputType, QVEX_OPTION_IGNORE_TIME_VALIDITY) &&
        certificate_->TimeValidity() != Crypto::Valid) {
        SetErrorCode(result, QVEX_RESULT_CERT_TIME_INVALID, QVEX_MSG_CERT_TIME_INVALID, 0);
        return false;
    }
    if (!isOutputType(outputType, QVEX_OPTION_IGNORE_CHAIN_VALIDITY) &&
        certificate_->ChainValidity() != Crypto::Valid) {
        SetErrorCode(result, QVEX_RESULT_CHAIN_UNTRUSTED, QVEX_MSG_CHAIN_UNTRUSTED, 0);
        return false;
    }
    if (checkCrl) {
        const Crypto::CryptoStatus crl = certificate_->CRLValidity();
        // Invalid means revoked; any other status that is not Valid is reported as revocation
        // unknown.
        if (crl == Crypto::Invalid) {
            SetErrorCode(result, QVEX_RESULT_CERT_REVOKED, QVEX_MSG_CERT_REVOKED, 0);
            return false;
        }
        if (crl != Crypto::Valid) {
            SetErrorCode(result, QVEX_RESULT_REVOCATION_UNKNOWN, QVEX_MSG_REVOCATION_UNKNOWN, 0);
            return false;
        }
    }
    // Only algorithm 0 passes, and any other value throws instead of returning false, so no error
    // code reaches result.
    if (certificate_->GetAlgorithm() != 0) throw std::runtime_error("Unknown signature algorithm!");
    return true;
}
