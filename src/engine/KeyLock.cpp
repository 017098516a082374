/*
 * Turns the lock state of a certificate's private key, as the platform key store reports it, into
 * the engine's result code and message number. It logs which of the four lock cases it saw.
 */
#include "engine/KeyLock.h"

#include "crypto/mac/CertificateMac.h"
#include "engine/QvexCode.h"
#include "support/Logger.h"

bool KeyLockCode(::Platform::KeyStoreStatus status, int& code, int& message) {
    switch (status) {
        case ::Platform::kStatusCancelled:
            QLOG("ReportKeyLock", "The private key was not unlocked: prompt cancelled");
            code = QVEX_RESULT_KEY_LOCKED;
            message = QVEX_MSG_KEY_LOCKED;
            return true;
        case ::Platform::kStatusWrongSecret:
            QLOG("ReportKeyLock", "The private key was not unlocked: wrong password");
            code = QVEX_RESULT_KEY_PASSWORD_WRONG;
            message = QVEX_MSG_KEY_PASSWORD_WRONG;
            return true;
        case ::Platform::kStatusPinLocked:
            QLOG("ReportKeyLock", "The private key was not unlocked: the token's PIN is locked");
            code = QVEX_RESULT_TOKEN_PIN_LOCKED;
            message = QVEX_MSG_TOKEN_PIN_LOCKED;
            return true;
        case ::Platform::kStatusTokenAbsent:
            QLOG("ReportKeyLock", "The token holding the private key is not present");
            code = QVEX_RESULT_TOKEN_ABSENT;
            message = QVEX_MSG_TOKEN_ABSENT;
            return true;
        default:
            return false;
    }
}

bool ReportKeyLock(_QUORVEX_RESULT& result, Crypto::Certificate* certificate, int16_t language) {
    // Only a Crypto::CertificateMac reports a key-lock status; any other certificate, and null,
    // cast to null and give false.
    const auto* mac = dynamic_cast<const Crypto::CertificateMac*>(certificate);
    int code = 0;
    int message = 0;
    // code and message are read only when KeyLockCode returns true, because any other status
    // leaves them untouched.
    if (!mac || !KeyLockCode(mac->KeyLockStatus(), code, message)) return false;
    SetErrorCode(result, code, message, language);
    return true;
}
