#pragma once
// The verify operation of the engine unit.
#include "engine/QvexRecords.h"

// Verifies the XML-DSig signatures of the one document in prop.cXMLFiles: every signature
// in document order, or only the first whose "Id" is prop.cSigId. Each verified signature
// appends an entry: for a certificate signature the signer's certificate found from its
// KeyInfo and validated (revocation with QVEX_OPTION_CHECK_CRL), for an HMAC signature
// only the status; status position 2 is '1' when the signature holds, '0' when not. A
// timestamp token (Id "TimeStampToken") also fills its timestamp entry. Each XAdES-T
// signature timestamp of a verified signature appends a further entry (its TSA certificate
// validated, policy "XAdES-T;" + the token's policy, status position 2 '1' when it holds,
// '0' when the token's own signature does not); a failed one with status s sets the
// result's and the entry's error to -100 - s, replacing any earlier code. Token signatures
// checked that way are not verified again as signatures of the document. The first failure
// is the result's code (-12 for a signature that does not hold, with the library's
// texts); the codes that stop the run are -7/-8/0 (parse), -9, -14, -43, -61, -10 and 0.
// A document with more than five signatures ends with -51 after the sixth. The HMAC key is
// prop.cHmacPassword or, when that is empty, asked once per call; it is never logged.
// `idAttributeName` (null reads as "") names the attribute references point to ("id" with
// QVEX_OPTION_ID_LOWERCASE). No cXML. Never throws; blocks the calling (main) thread,
// dialogs included. A local or inline document whose one signature covers it whole
// (StreamedDocument) is read in one streaming pass instead of into a DOM.
_QUORVEX_RESULT verifyX(_QUORVEX_PROP prop, const char* idAttributeName);

// verifyX always reading the document into a DOM: the same result and log as verifyX.
_QUORVEX_RESULT verifyXInDom(_QUORVEX_PROP prop, const char* idAttributeName);
