#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "platform/keystore/KeySource.h"

// OpenSSL handles and small conversions shared by the key-store units. Not part of the key
// store's interface.
namespace Platform {
namespace KeyStoreOpenSsl {

template <typename T, void (*Free)(T*)>
struct FreeWith {
    void operator()(T* p) const { Free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct OpenSslFree {
    void operator()(void* p) const { OPENSSL_free(p); }
};
struct X509StackFree {
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};

using X509Ptr = std::unique_ptr<X509, FreeWith<X509, X509_free>>;
using X509CrlPtr = std::unique_ptr<X509_CRL, FreeWith<X509_CRL, X509_CRL_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, FreeWith<X509_NAME, X509_NAME_free>>;
using X509StorePtr = std::unique_ptr<X509_STORE, FreeWith<X509_STORE, X509_STORE_free>>;
using X509StoreCtxPtr =
    std::unique_ptr<X509_STORE_CTX, FreeWith<X509_STORE_CTX, X509_STORE_CTX_free>>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, FreeWith<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, FreeWith<PKCS12, PKCS12_free>>;
using Pkcs8Ptr =
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, FreeWith<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;
using Asn1TimePtr = std::unique_ptr<ASN1_TIME, FreeWith<ASN1_TIME, ASN1_TIME_free>>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using OpenSslText = std::unique_ptr<char, OpenSslFree>;
using OpenSslBytes = std::unique_ptr<unsigned char, OpenSslFree>;

// OpenSSL errors raised inside one of our operations are ours to drop: they must not reach
// the next caller of OpenSSL on this thread (the XML-security library reads the queue).
class OpenSslErrorScope {
public:
    OpenSslErrorScope() { ERR_set_mark(); }
    ~OpenSslErrorScope() { ERR_pop_to_mark(); }
    OpenSslErrorScope(const OpenSslErrorScope&) = delete;
    OpenSslErrorScope& operator=(const OpenSslErrorScope&) = delete;
};

// The DER encoding of `certificate`; empty when it cannot be encoded.
Bytes ToDer(X509* certificate);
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
