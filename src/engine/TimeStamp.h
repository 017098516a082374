#pragma once
// The timestamp operations of the engine unit.
#include "engine/QvexRecords.h"

// Obtains a timestamp token for the data of prop.cFileToTimestamp (a path, or "XML:" and
// text) from the authority at prop.cTSAServer: sends the SHA-1 digest of the data with a
// fresh nonce in an Entrust timestamp request inside a SOAP 1.1 envelope, keeps the
// authority's ds:Signature (the token) as cXML, checks status and nonce, then checks the
// token with verifyTimestampX and takes over its code, message and entries. An "https://"
// address first lets the user choose the client certificate (chooser mode 8); the server
// must chain to a trust anchor of the key store. Connect and total time-outs come from
// the access policy (Platform::AccessPolicy::TimestampExchange). Codes of its own: -87 (data
// unreadable), -9 (no signature in the answer), -44 (refused), -58 (nonce differs), -85 (time-out),
// -86 (server not trusted), -89 (client certificate unusable), -3 or the chooser's code (no client
// certificate), 0 (network, HTTP, SOAP and protocol failures; the text says which). After
// the token has arrived, cXML holds it whatever the code. Never throws; blocks the
// calling (main) thread.
_QUORVEX_RESULT timestampX(_QUORVEX_TS_PROP prop);

// Checks the token document prop.cTSPFile against the data of prop.cFileToTimestamp:
// verifyX over the document (its first failure ends the check; cSigId chooses the
// signature), then the ts:TimeStampInfo of the first Object of the checked signature, which
// that signature must reference (-88 otherwise), must use SHA-1 (-54) and state the data's
// digest (-55); unreadable data gives -87. Fills the first timestamp entry. No cXML.
// Never throws.
_QUORVEX_RESULT verifyTimestampX(_QUORVEX_TS_PROP prop);
