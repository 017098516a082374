#pragma once
// Signing of precomputed digests: a page hands over references with their digests, computed
// by a server that holds the documents, and a signature over that list by a trusted request
// signer. The engine checks the request, builds the references with the given digests and
// signs the SignedInfo itself, never seeing the documents. Main thread; nothing here keeps
// state between calls.
#include <cstdint>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "engine/QvexRecords.h"

class DSIGSignature;
class XSECCryptoKey;

// Checks the request (CheckDataSignature over cURIId, cXMLFiles and cReferences of `prop`),
// then creates one SHA-1 reference per item of cURIId below the SignedInfo of `signature`
// (whose element is `signatureElement`, made by createBlankSignature) with the item's digest
// text as its DigestValue. Items are separated by ";" (a final ";" may be missing), each
// URI "," digest or URI "," "##" Type "," digest; the digest must be Base64 text. False with
// the error stored in `result`: -63 for a missing argument or SignedInfo and a malformed
// item, -69 when the library failed while the references were made, or the request check's
// code. Pointers are borrowed; a null `result` only gives false.
bool SignHash(const _QUORVEX_PROP* prop, DSIGSignature* signature,
              xercesc::DOMElement* signatureElement, _QUORVEX_RESULT* result);

// The request check: `certificateBase64` (DER) must name a subject of the trusted request
// signers (-66), carry the issuer DN the table gives for it (-67), be valid in time and chain
// (-68), and `signatureBase64` must be its RSA PKCS#1 v1.5 SHA-1 signature over the bytes of
// `data` (-62). False with the code and its message stored in `result` (null: only false).
// The message texts are read in the loader's current language; `language` is not used.
bool CheckDataSignature(const char* data, const char* signatureBase64,
                        const char* certificateBase64, _QUORVEX_RESULT* result, int16_t language);

// Computes the signature value over `signedInfo` as it stands (exclusive canonical form
// without comments; RSA PKCS#1 v1.5 SHA-1 for an RSA private key, HMAC-SHA1 for an HMAC key)
// and writes its Base64 text into the first SignatureValue below `signatureElement`. False,
// leaving the document untouched, when the key cannot sign (other key type, no private key,
// a value that does not fit 1024 Base64 characters) or an element is missing. `noPrefix`:
// the signature uses the XML-DSig namespace without the "ds" prefix. Pointers are borrowed.
bool SignOnlySignedInfo(DSIGSignature* signature, xercesc::DOMElement* signatureElement,
                        xercesc::DOMElement* signedInfo, const XSECCryptoKey* key, bool noPrefix);

// The SHA-1 digest (20 bytes) of the exclusive canonical form of `signedInfo`, written into
// `buffer` (of `length` bytes); returns `buffer`, or null when an argument is missing, the
// element has no owner document or nothing could be read.
unsigned char* calculateCanonizedSignedInfoHash(DSIGSignature* signature,
                                                xercesc::DOMElement* signedInfo,
                                                unsigned char* buffer, unsigned int length,
                                                bool noPrefix);

// Sets the text of the first text child of `node`, or appends a text child when it has none.
void SetNodeValue(xercesc::DOMNode* node, const XMLCh* text);
