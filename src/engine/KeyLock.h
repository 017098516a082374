#pragma once

#include <cstdint>

#include "crypto/Certificate.h"
#include "engine/QvexRecords.h"
#include "platform/keystore/KeyStore.h"

// When the user left the private key of `certificate` locked (cancelled its password or PIN
// prompt, or entered a wrong one every time), or could not (its token's PIN is locked, its
// token is gone), stores that as the operation's error: -72 with message 764, -73 with 765,
// -75 with 770 or -76 with 771, and returns true. False, storing nothing, otherwise
// (also for a null certificate). Called where a key operation failed, before the general error
// of that failure, which then no longer counts (the first error wins).
bool ReportKeyLock(_QUORVEX_RESULT& result, Crypto::Certificate* certificate, int16_t language);

// The result code and message number of a key-store `status` that left a key locked (as
// above); false, setting nothing, for any other status.
bool KeyLockCode(::Platform::KeyStoreStatus status, int& code, int& message);
