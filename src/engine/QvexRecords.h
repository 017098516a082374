#pragma once

// The plain records that pass by value between the script layer and the engine, the
// option word `outputType`, and the result codes.
//
// Field conventions:
// - A fixed text field of N bytes holds NUL-terminated text of at most N - 1 bytes; write
//   with QvexCertInfo::StringToField, read with QvexCertInfo::FieldToString.
// - A `const char*` field of a parameter record points into a text owned by the parameter
//   object that filled it: never null (an unset property is ""), valid only for the call,
//   never freed by the engine.
// - Records are zero-filled on creation (`_QUORVEX_RESULT result{};`) and copied by value.

#include <cstddef>
#include <cstdint>

// One certificate, as stored in results and preselections.
struct _QUORVEX_CERT_INFO {
    unsigned char certHash[20];  // SHA-1 thumbprint; all zero when unknown
    char serialNumber[100];      // SerialNumToHex form
    char subject[100];           // subject display name
    char issuer[100];            // issuer display name
    int16_t error;               // the certificate's Error()
    char status[5];              // time, chain, signature, revocation: '1', '0' or 'X'
    char subjectDN[100];
};

// Up to two certificates chosen before an operation.
struct _QUORVEX_CERTS_INFO {
    _QUORVEX_CERT_INFO certs[2];
    int16_t count;   // entries used, 0 to 2
    int16_t status;  // selectDefaultCertX's outcome; 0 when filled from a parameter object
};

// Parameters of sign, verify, encrypt and decrypt (filled by npProp::OutputToData).
struct _QUORVEX_PROP {
    const char* cXMLFiles;      // inputs separated by ";": paths, URLs or "XML:" documents
    const char* cXmlNodePaths;  // node paths of the elements to process
    const char* cReferences;    // reference URIs or files of detached signatures
    int32_t outputType;         // QVEX_OPTION_* bits
    int16_t lang;               // message language index
    const char* cURIId;
    const char* cSigId;
    const char* cHmacPassword;  // a secret: never log it
    const char* cCAs;           // issuer filter of the chooser, ";"-separated
    const char* cIdAttributeName;
    const char* cSignatureType;     // for instance "XADES_ESLOG"
    _QUORVEX_CERTS_INFO certsInfo;  // preselected certificates
};

// Parameters of timestamp and verifyTimestamp (filled by npTSProp::OutputToData).
struct _QUORVEX_TS_PROP {
    const char* cFileToTimestamp;
    const char* cTSPFile;
    const char* cTSAServer;
    int32_t outputType;
    int16_t lang;
    const char* cSigId;
};

// One timestamp in a result; byte-aligned without gaps.
struct _QUORVEX_TS_INFO {
    char policy[99];
    unsigned char digest[20];  // binary
    char digestAlg[49];
    char creationTime[49];
    char serialNumber[99];
    char nonce[49];
};

// Number of certificate and timestamp entries a result holds.
constexpr int kQvexResultEntries = 5;
// Bytes of one entry's reference URI list in a result, its NUL included.
constexpr int kQvexReferenceURIsSize = 4096;

// What every engine operation returns.
struct _QUORVEX_RESULT {
    // The produced document and a NUL: new[] of at least xmlLength + 5 bytes, or null. The
    // receiver frees it with FreeStringX.
    char* cXML;
    int64_t xmlLength;  // bytes of cXML without the NUL
    int16_t error;      // QVEX_RESULT_SUCCESS or another result code
    char errorMessage[199];
    int16_t infoCount;  // entries used in certInfo and tsInfo (entry i of both together)
    _QUORVEX_CERT_INFO certInfo[kQvexResultEntries];
    _QUORVEX_TS_INFO tsInfo[kQvexResultEntries];  // zero where an entry has no timestamp
    // verify: per entry, the URIs of the signature's references in SignedInfo order as a
    // JSON array of texts (null for a reference without URI), "" for an entry that is no
    // signature. A list that does not fit ends with the text "...".
    char referenceURIs[kQvexResultEntries][kQvexReferenceURIsSize];
};

static_assert(sizeof(_QUORVEX_TS_INFO) == 99 + 20 + 49 + 49 + 99 + 49, "no gaps");
static_assert(offsetof(_QUORVEX_CERT_INFO, serialNumber) == 20, "hash first");
static_assert(sizeof(_QUORVEX_CERTS_INFO::certs) / sizeof(_QUORVEX_CERT_INFO) == 2, "two");

// Bits of the option word `outputType`. A bit may mean different things in different
// operations; each operation reads only its own.
constexpr int32_t QVEX_OPTION_DETACHED = 0x1;
constexpr int32_t QVEX_OPTION_ENVELOPED = 0x2;  // decrypt: whole-file mode
constexpr int32_t QVEX_OPTION_ENVELOPING = 0x4;
constexpr int32_t QVEX_OPTION_CHECK_CRL = 0x8;
constexpr int32_t QVEX_OPTION_SHOW_STATUS = 0x10;
constexpr int32_t QVEX_OPTION_IGNORE_TIME_VALIDITY = 0x20;
constexpr int32_t QVEX_OPTION_IGNORE_CHAIN_VALIDITY = 0x40;
constexpr int32_t QVEX_OPTION_ENCRYPT_CONTENT = 0x80;
constexpr int32_t QVEX_OPTION_CHOOSE_OWN_CERTS = 0x100;
constexpr int32_t QVEX_OPTION_CERT_REFERENCE = 0x200;
constexpr int32_t QVEX_OPTION_KEYINFO_ISSUER_SERIAL = 0x400;
constexpr int32_t QVEX_OPTION_KEYINFO_SUBJECT_NAME = 0x800;
constexpr int32_t QVEX_OPTION_KEYINFO_CERTIFICATE = 0x1000;
constexpr int32_t QVEX_OPTION_KEYINFO_KEY_VALUE = 0x2000;
constexpr int32_t QVEX_OPTION_KEYINFO_SKI = 0x4000;
constexpr int32_t QVEX_OPTION_KEYINFO_CRL = 0x8000;
constexpr int32_t QVEX_OPTION_NO_DS_PREFIX = 0x10000;
constexpr int32_t QVEX_OPTION_REQUIRE_PRIVATE_KEY = 0x20000;
constexpr int32_t QVEX_OPTION_EMBED_REFERENCES = 0x40000;
constexpr int32_t QVEX_OPTION_SHA256 = 0x80000;
constexpr int32_t QVEX_OPTION_SHA384 = 0x100000;
constexpr int32_t QVEX_OPTION_SHA512 = 0x200000;
constexpr int32_t QVEX_OPTION_TEMPLATE = 0x400000;
constexpr int32_t QVEX_OPTION_SIGN_BY_ID = 0x800000;
// encrypt: AES-256-GCM content and RSA-OAEP key transport instead of Triple-DES and PKCS#1 v1.5
constexpr int32_t QVEX_OPTION_ENCRYPT_AES256_GCM = 0x1000000;
constexpr int32_t QVEX_OPTION_PRETTY_PRINT = 0x2000000;
constexpr int32_t QVEX_OPTION_ID_LOWERCASE = 0x4000000;
constexpr int32_t QVEX_OPTION_URI_FROM_REFERENCES = 0x8000000;
constexpr int32_t QVEX_OPTION_CHECK_KEY_USAGE = 0x20000000;
constexpr int32_t QVEX_OPTION_UUID_IDS = 0x40000000;
constexpr int32_t QVEX_OPTION_SIGN_HASH = INT32_MIN;  // bit 0x80000000

// Values of _QUORVEX_RESULT::error. Beside them, a certificate chooser's own result code
// can appear (sign, encrypt, decrypt, timestamp).
enum QvexResultCode : int16_t {
    QVEX_RESULT_UNCLASSIFIED = 0,  // an exception no handler classified
    QVEX_RESULT_SUCCESS = 1,
    QVEX_RESULT_NO_CERTIFICATE = -3,
    QVEX_RESULT_NO_PRIVATE_KEY = -4,
    QVEX_RESULT_SIGNATURE_EXCEPTION = -6,
    QVEX_RESULT_PARSE_ERROR = -7,
    QVEX_RESULT_DOM_EXCEPTION = -8,
    QVEX_RESULT_NO_SIGNATURE = -9,
    QVEX_RESULT_SIGNATURE_LIBRARY = -10,
    QVEX_RESULT_SIGNATURE_INVALID = -12,
    QVEX_RESULT_SIGNER_NOT_FOUND = -14,
    QVEX_RESULT_CERT_TIME_INVALID = -16,
    QVEX_RESULT_CHAIN_UNTRUSTED = -22,
    QVEX_RESULT_CERT_REVOKED = -30,
    QVEX_RESULT_REVOCATION_UNKNOWN = -31,
    QVEX_RESULT_HMAC_EMPTY = -43,
    QVEX_RESULT_TSA_REFUSED = -44,
    QVEX_RESULT_NODE_PATH_FAILED = -45,
    QVEX_RESULT_NO_SIGNATURE_FORM = -46,
    QVEX_RESULT_CRYPTO_EXCEPTION = -50,
    QVEX_RESULT_TOO_MANY_SIGNATURES = -51,
    QVEX_RESULT_NO_ENCRYPTED_DATA = -53,
    QVEX_RESULT_UNSUPPORTED_DIGEST = -54,
    QVEX_RESULT_DIGEST_MISMATCH = -55,
    QVEX_RESULT_NONCE_MISMATCH = -58,
    QVEX_RESULT_NO_IDS = -60,
    QVEX_RESULT_NO_REFERENCES = -61,
    QVEX_RESULT_REQUEST_SIGNATURE_INVALID = -62,
    QVEX_RESULT_REQUEST_MALFORMED = -63,
    QVEX_RESULT_REQUEST_SIGNER_UNTRUSTED = -66,
    QVEX_RESULT_REQUEST_ISSUER_MISMATCH = -67,
    QVEX_RESULT_REQUEST_CERT_INVALID = -68,
    QVEX_RESULT_REQUEST_EXCEPTION = -69,
    QVEX_RESULT_SITE_NOT_ALLOWED = -70,        // the page's site may not use the plug-in
    QVEX_RESULT_FILE_REFUSED = -71,            // saveToFile: the access policy refuses the path
    QVEX_RESULT_KEY_LOCKED = -72,              // the key's password/PIN prompt was cancelled
    QVEX_RESULT_KEY_PASSWORD_WRONG = -73,      // every password/PIN entered for the key was wrong
    QVEX_RESULT_TOKEN_PIN_LOCKED = -75,        // the PIN of the key's token is locked
    QVEX_RESULT_TOKEN_ABSENT = -76,            // the key's token is no longer present
    QVEX_RESULT_SIGNATURE_VALUE_FAILED = -90,  // sign by hash: the key could not sign
    QVEX_RESULT_REFERENCE_UNREADABLE = -91,    // verify: a reference could not be read
    QVEX_RESULT_XSLT_REFUSED = -92,            // verify: a transform is XSLT, which is not run
    QVEX_RESULT_TOO_MANY_RECIPIENTS = -80,     // encrypt: more than five recipients chosen
    QVEX_RESULT_INPUT_UNREADABLE = -81,        // encrypt: the file to encrypt cannot be read
    QVEX_RESULT_NOTHING_SELECTED = -82,        // encrypt: a node path selects nothing to encrypt
    QVEX_RESULT_NOT_A_RECIPIENT = -83,         // decrypt: no EncryptedKey is for the certificate
    QVEX_RESULT_KEY_DOES_NOT_FIT = -84,        // decrypt: the key opens no content (padding, tag)
    QVEX_RESULT_TSA_TIMEOUT = -85,             // the timestamp service did not answer in time
    QVEX_RESULT_TSA_UNTRUSTED = -86,           // its TLS certificate leads to no trust anchor
    QVEX_RESULT_TS_INPUT_UNREADABLE = -87,     // the data to timestamp or check cannot be read
    QVEX_RESULT_NO_TIMESTAMP_INFO = -88,       // no signed ts:TimeStampInfo in the first Object
    QVEX_RESULT_TSA_CLIENT_CERT = -89,         // the TLS client certificate cannot be used
};

// Numbers of the message texts that go with the result codes (the message file).
enum QvexMessage : int {
    QVEX_MSG_REVOCATION_UNKNOWN = 103,
    QVEX_MSG_CHAIN_UNTRUSTED = 104,
    QVEX_MSG_CERT_REVOKED = 105,
    QVEX_MSG_NO_CERTIFICATE = 110,
    QVEX_MSG_NODE_PATH_FAILED = 112,
    QVEX_MSG_NO_SIGNATURE_FORM = 113,
    QVEX_MSG_NO_SIGNATURE = 114,
    QVEX_MSG_SIGNER_NOT_FOUND = 116,
    QVEX_MSG_HMAC_EMPTY = 117,
    QVEX_MSG_TOO_MANY_SIGNATURES = 119,
    QVEX_MSG_NO_ENCRYPTED_DATA = 120,
    QVEX_MSG_NO_PRIVATE_KEY = 121,
    QVEX_MSG_UNSUPPORTED_DIGEST = 122,
    QVEX_MSG_DIGEST_MISMATCH = 123,
    QVEX_MSG_NONCE_MISMATCH = 124,
    QVEX_MSG_TSA_REFUSED = 125,
    QVEX_MSG_CERT_TIME_INVALID = 140,
    QVEX_MSG_REQUEST_SIGNATURE_INVALID = 181,
    QVEX_MSG_REQUEST_MALFORMED = 182,
    QVEX_MSG_REQUEST_SIGNER_UNTRUSTED = 185,
    QVEX_MSG_REQUEST_ISSUER_MISMATCH = 186,
    QVEX_MSG_REQUEST_CERT_INVALID = 187,
    QVEX_MSG_REQUEST_EXCEPTION = 188,
    QVEX_MSG_SITE_NOT_ALLOWED = 601,
    QVEX_MSG_FILE_REFUSED = 605,
    QVEX_MSG_XSLT_REFUSED = 606,
    QVEX_MSG_DOCUMENT_TOO_DEEP = 630,
    QVEX_MSG_TOO_MANY_ATTRIBUTES = 631,
    QVEX_MSG_ENTITY_TOO_LONG = 632,
    QVEX_MSG_ENTITY_EXPANSION_TOO_LARGE = 633,
    QVEX_MSG_DOCUMENT_OUT_OF_MEMORY = 634,
    QVEX_MSG_XPATH_TOO_COMPLEX = 635,
    QVEX_MSG_SIGNATURE_WITHOUT_REFERENCES = 636,
    QVEX_MSG_VERIFY_WITHOUT_REFERENCES = 637,
    QVEX_MSG_AMBIGUOUS_REFERENCE_ID = 638,
    QVEX_MSG_SIGNATURE_VALUE_FAILED = 690,
    QVEX_MSG_REFERENCE_UNREADABLE = 720,
    QVEX_MSG_KEY_LOCKED = 764,
    QVEX_MSG_KEY_PASSWORD_WRONG = 765,
    QVEX_MSG_TOKEN_PIN_LOCKED = 770,
    QVEX_MSG_TOKEN_ABSENT = 771,
    QVEX_MSG_TOO_MANY_RECIPIENTS = 650,
    QVEX_MSG_INPUT_UNREADABLE = 651,
    QVEX_MSG_NOTHING_SELECTED = 652,
    QVEX_MSG_NOT_A_RECIPIENT = 653,
    QVEX_MSG_KEY_DOES_NOT_FIT = 654,
    QVEX_MSG_NO_CONTENT = 655,
    QVEX_MSG_TSA_TIMEOUT = 670,
    QVEX_MSG_TSA_UNTRUSTED = 671,
    QVEX_MSG_TS_INPUT_UNREADABLE = 672,
    QVEX_MSG_NO_TIMESTAMP_INFO = 673,
    QVEX_MSG_TSA_CLIENT_CERT = 674,
};
