#pragma once
// The decrypt operation of the engine unit.
#include "engine/QvexRecords.h"

// Decrypts the document prop.cXMLFiles with a private key of the user. With
// QVEX_OPTION_ENVELOPED the first EncryptedData holds a whole file, whose exact bytes come
// back in cXML and xmlLength (cXMLFiles must then name a local file); otherwise every
// EncryptedData, nested ones included, is decrypted in place and the document comes back.
// The key of each EncryptedData: the first of its EncryptedKey elements whose KeyInfo
// names one of the user's certificates with a private key; when none does, the chooser
// (mode 2), and then only the EncryptedKey elements that name the chosen certificate (by
// Recipient or KeyInfo) or nobody are tried (-83 when there are none). Only that
// EncryptedKey is decrypted, and a content key of the wrong length or content that fails
// its padding or integrity check gives -84: a wrong key never yields bytes. Content:
// Triple-DES, AES-128/192/256 in CBC or GCM; key transport RSA PKCS#1 v1.5 or RSA-OAEP.
// Each certificate used is validated (revocation with QVEX_OPTION_CHECK_CRL) and reported
// in certInfo, one entry per decrypted EncryptedData (at most five). On failure no cXML.
// The caller frees cXML with FreeStringX. Never throws; blocks the calling (main) thread,
// dialogs included.
_QUORVEX_RESULT decryptX(_QUORVEX_PROP prop);
