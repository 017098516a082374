#pragma once
// The encrypt operation of the engine unit.
#include "engine/QvexRecords.h"

// Encrypts for the recipients the user chooses (chooser mode 2, several certificates; the
// user's own with QVEX_OPTION_CHOOSE_OWN_CERTS; at most five, else -80 before anything is
// encrypted). With an empty prop.cXmlNodePaths the bytes of the file prop.cXMLFiles (a
// path or URL read through the URL streams; -81 when it cannot be read) become a document
// whose root is EncryptedData, with the file's MIME type; otherwise the elements the node
// paths select in the document prop.cXMLFiles are encrypted in place, whole or their
// content only (QVEX_OPTION_ENCRYPT_CONTENT); a path that selects nothing, or paths that
// select no element at all, give -82. One random content key per call; every
// EncryptedData carries one EncryptedKey per recipient in the order chosen, with its
// Recipient (the certificate's subject) and the KeyInfo the option bits ask for.
// Triple-DES CBC and RSA PKCS#1 v1.5, or AES-256-GCM and RSA-OAEP with
// QVEX_OPTION_ENCRYPT_AES256_GCM. Each recipient's certificate is validated and reported in
// certInfo; an invalid one is still used. On success cXML holds the document (the caller
// frees it with FreeStringX); on failure there is none. Never throws; blocks the calling
// (main) thread, dialogs included.
_QUORVEX_RESULT encryptX(_QUORVEX_PROP prop);
