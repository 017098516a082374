#include "engine/KeyLock.h"

#include "crypto/mac/CertificateMac.h"
#include "engine/QvexCode.h"
#include "support/Logger.h"

bool ReportKeyLock(_QUORVEX_RESULT& result, Crypto::Certificate* certificate, int16_t language) {
    const auto* mac = dynamic_cast<const Crypto::CertificateMac*>(certificate);
    if (!mac) return false;
    switch (mac->KeyLockStatus()) {
        case ::Platform::kStatusCancelled:
            QLOG("ReportKeyLock", "The private key was not unlocked: prompt cancelled");
            SetErrorCode(result, QVEX_RESULT_KEY_LOCKED, QVEX_MSG_KEY_LOCKED, language);
            return true;
        case ::Platform::kStatusWrongSecret:
            QLOG("ReportKeyLock", "The private key was not unlocked: wrong password");
            SetErrorCode(result, QVEX_RESULT_KEY_PASSWORD_WRONG, QVEX_MSG_KEY_PASSWORD_WRONG,
                         language);
            return true;
        case ::Platform::kStatusPinLocked:
            QLOG("ReportKeyLock", "The private key was not unlocked: the token's PIN is locked");
            SetErrorCode(result, QVEX_RESULT_TOKEN_PIN_LOCKED, QVEX_MSG_TOKEN_PIN_LOCKED, language);
            return true;
        case ::Platform::kStatusTokenAbsent:
            QLOG("ReportKeyLock", "The token holding the private key is not present");
            SetErrorCode(result, QVEX_RESULT_TOKEN_ABSENT, QVEX_MSG_TOKEN_ABSENT, language);
            return true;
        default:
            return false;
    }
}
