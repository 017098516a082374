#pragma once

#include <string>

#include "platform/keystore/KeySource.h"
#include "support/OpenSslHandles.h"

// Small OpenSSL conversions shared by the key-store units (with the project's OpenSSL
// handles). Not part of the key store's interface.
namespace Platform {
namespace KeyStoreOpenSsl {

using namespace ::OpenSsl;

// The DER encoding of `certificate`; empty when it cannot be encoded.
Bytes ToDer(X509* certificate);
// The certificate's issuer name and serial number, encoded; empty parts when they cannot be.
IssuerSerial IssuerSerialOf(const X509* certificate);
// Parsers of DER bytes that hold exactly one item; null otherwise.
X509Ptr ParseCertificate(const Bytes& der);
X509CrlPtr ParseCrl(const Bytes& der);
X509NamePtr ParseName(const Bytes& der);

// The common name of the certificate's subject, else its whole subject in one line: how a
// prompt names the identity.
std::string SubjectLabel(X509* certificate);

// A new reference to `key`; null when none could be taken.
EvpPkeyPtr ShareKey(EVP_PKEY* key);
bool IsRsa(const EVP_PKEY* key);
const EVP_MD* DigestFor(DigestType type);
// True when `data` holds a PEM block start.
bool LooksLikePem(const Bytes& data);

}  // namespace KeyStoreOpenSsl
}  // namespace Platform
