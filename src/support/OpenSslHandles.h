#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/dsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

// Owning handles for the OpenSSL objects the project holds: every unit that keeps one uses
// these, so each object has exactly one way of being released.
namespace OpenSsl {

template <typename T, void (*Free)(T*)>
struct FreeWith {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Handle = std::unique_ptr<T, FreeWith<T, Free>>;

// BIO_free reports a result; a single BIO is released with it, a chain with BIO_free_all.
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
// OPENSSL_free is a macro (it records the caller), so it cannot be a template argument.
struct OpenSslFree {
    void operator()(void* p) const { OPENSSL_free(p); }
};
// A stack owns its items.
struct X509StackFree {
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
struct Pkcs7StackFree {
    void operator()(STACK_OF(PKCS7) * p) const { sk_PKCS7_pop_free(p, PKCS7_free); }
};
struct SafeBagStackFree {
    void operator()(STACK_OF(PKCS12_SAFEBAG) * p) const {
        sk_PKCS12_SAFEBAG_pop_free(p, PKCS12_SAFEBAG_free);
    }
};

using X509Ptr = Handle<X509, X509_free>;
using X509CrlPtr = Handle<X509_CRL, X509_CRL_free>;
using X509NamePtr = Handle<X509_NAME, X509_NAME_free>;
using X509StorePtr = Handle<X509_STORE, X509_STORE_free>;
using X509StoreCtxPtr = Handle<X509_STORE_CTX, X509_STORE_CTX_free>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackFree>;
using CrlDistPointsPtr = Handle<CRL_DIST_POINTS, CRL_DIST_POINTS_free>;
using EvpPkeyPtr = Handle<EVP_PKEY, EVP_PKEY_free>;
using EvpPkeyCtxPtr = Handle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using EvpMdCtxPtr = Handle<EVP_MD_CTX, EVP_MD_CTX_free>;
using EvpCipherCtxPtr = Handle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using EvpEncodeCtxPtr = Handle<EVP_ENCODE_CTX, EVP_ENCODE_CTX_free>;
using EvpMacPtr = Handle<EVP_MAC, EVP_MAC_free>;
using EvpMacCtxPtr = Handle<EVP_MAC_CTX, EVP_MAC_CTX_free>;
using OsslParamBldPtr = Handle<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using OsslParamPtr = Handle<OSSL_PARAM, OSSL_PARAM_free>;
using BignumPtr = Handle<BIGNUM, BN_free>;
using BnCtxPtr = Handle<BN_CTX, BN_CTX_free>;
using DsaSigPtr = Handle<DSA_SIG, DSA_SIG_free>;
using Pkcs12Ptr = Handle<PKCS12, PKCS12_free>;
using Pkcs8Ptr = Handle<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>;
using Pkcs7StackPtr = std::unique_ptr<STACK_OF(PKCS7), Pkcs7StackFree>;
using SafeBagStackPtr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), SafeBagStackFree>;
using Asn1TimePtr = Handle<ASN1_TIME, ASN1_TIME_free>;
using Asn1StringPtr = Handle<ASN1_STRING, ASN1_STRING_free>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using BioChainPtr = Handle<BIO, BIO_free_all>;
using OpenSslText = std::unique_ptr<char, OpenSslFree>;
using OpenSslBytes = std::unique_ptr<unsigned char, OpenSslFree>;

// OpenSSL errors raised inside one of our operations are ours to drop: they must not reach
// the next caller of OpenSSL on this thread (the XML-security library reads the queue).
class ErrorScope {
public:
    ErrorScope() { ERR_set_mark(); }
    ~ErrorScope() { ERR_pop_to_mark(); }
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;
};

}  // namespace OpenSsl
