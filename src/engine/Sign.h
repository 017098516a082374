#pragma once
// The sign operation of the engine unit.
#include "engine/QvexRecords.h"

// Signs the inputs of `prop` in the shape its option word asks for and returns the result:
// on success `error` QVEX_RESULT_SUCCESS, the signed document in cXML (the caller frees it
// with FreeStringX) and, for a certificate signer, its entry in certInfo; on failure an
// error code and message and no cXML. `idAttributeName` (null reads as "") names the Id
// attribute of marked elements. Never throws; blocks the calling (main) thread, dialogs
// included. The HMAC password of `prop` is never logged.
_QUORVEX_RESULT signX(_QUORVEX_PROP prop, const char* idAttributeName);
