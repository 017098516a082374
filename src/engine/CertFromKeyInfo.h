#pragma once

// From a KeyInfo element back to a certificate of the certificate layer, and from a
// certificate to a key of the XML-security library. Main thread only.

#include <functional>
#include <memory>
#include <xercesc/util/XercesDefs.hpp>

#include "xmlsec/MacKeyRSA.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace Crypto {
class Certificate;
class CertificateMac;
}  // namespace Crypto

// Finds the certificate a KeyInfo element (`keyInfo`, borrowed, may be null) names. Looks
// below it for the first element of each of these XML-DSig names, in this order, and
// returns at the first that yields a certificate:
//   1. X509Certificate: of the certificates the KeyInfo carries, the end entity (one that
//      issued none of the others; a signer may send its chain in any order); when several
//      are, the first `signedWith` accepts, else the first of them. For it, the user's own
//      certificate (Personal store) with the SHA-1 of the decoded bytes; else, unless
//      `storeOnly`, the certificate those bytes make when it has a subject.
//   2. RSAKeyValue (the first Modulus and Exponent): the own certificate with that key.
//   3. DSAKeyValue (P, Q, G, Y), unless `storeOnly`: the own certificate with that key.
//   4. X509IssuerSerial (issuer DN as the library encodes DNs, decimal serial): the own
//      certificate with that issuer and serial.
//   5. X509SKI: the own certificate with that subject key identifier.
//   6. X509SubjectName: the own certificate with that subject.
// Only the user's own certificates (those with a private key) are found in the store, and
// searches pass only time-valid ones; a certificate of someone else is found only from its
// bytes in step 1. A certificate from the bytes is NOT trusted: the caller validates it
// (time, chain, revocation) before relying on who it names.
// Returns a new certificate owned by the caller, or null. Never throws for what a document
// holds: unreadable text (bad base64, numbers, DN escapes, transcoding) makes its step
// find nothing. Raises only std::bad_alloc. `unused` is not read.
// `signedWith` (may be empty) tells whether a certificate's key verifies the signature.
using SignerCheck = std::function<bool(Crypto::CertificateMac&)>;
std::unique_ptr<Crypto::CertificateMac> getCertFromKeyInfo(xercesc::DOMNode* keyInfo, bool unused,
                                                           bool storeOnly,
                                                           const SignerCheck& signedWith = {});

// With the revocation check: each X509CRL below `keyInfo` (borrowed, may be null) joins the
// key store's CRL cache when it was issued and signed by the issuer of `signer`, a
// certificate of the key store (other or root) with `signer`'s issuer name; the cache
// refuses any other. Returns how many were kept. Never throws for what the document holds.
int cacheCrlsFromKeyInfo(xercesc::DOMNode* keyInfo, Crypto::CertificateMac& signer);

// A new key of the XML-security library over `certificate` (borrowed; it must outlive the
// key), for a signature's setSigningKey, which takes it over. Null when the certificate is
// null or its key is not RSA.
std::unique_ptr<MacKeyRSA> getXSECKeyFromCert(Crypto::Certificate* certificate);
