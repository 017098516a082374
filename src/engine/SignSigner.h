#pragma once
// Who signs in one signX call: a certificate of the user's Personal store, chosen and
// validated here. Main thread; one object per call.
#include <memory>

#include "crypto/Certificate.h"
#include "dialogs/ChooseCertDlg.h"
#include "engine/QvexRecords.h"

class SignSigner {
public:
    SignSigner();
    SignSigner(const SignSigner&) = delete;
    SignSigner& operator=(const SignSigner&) = delete;
    ~SignSigner();

    // Chooses the certificate through the chooser: the first preselected one of
    // prop.certsInfo the store holds, else the user's choice. False, with the error stored
    // in `result`, when none was selected (-3 with message 110, or the chooser's own code).
    bool Choose(const _QUORVEX_PROP& prop, _QUORVEX_RESULT& result);

    // Validates the chosen certificate (revocation with QVEX_OPTION_CHECK_CRL), appends
    // its entry to `result`, and applies the checks the option word does not waive in the
    // order time (-16), chain (-22), revocation (-30 revoked, -31 unknown). False with the
    // error stored when one fails. Throws std::runtime_error "Unknown signature algorithm!"
    // for a key that is not RSA.
    bool Check(int32_t outputType, _QUORVEX_RESULT& result);

    // The chosen certificate, owned by the chooser this object holds; null before a
    // successful Choose.
    Crypto::Certificate* certificate() const { return certificate_; }

private:
    std::unique_ptr<ChooseCertDlg> chooser_;
    Crypto::Certificate* certificate_ = nullptr;
};
