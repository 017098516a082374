/*
 * Thin wrappers over OpenSSL for the key store: DER encoding and exact-length DER parsing of
 * certificates, CRLs and names, a readable subject label, shared key references, a digest lookup
 * and a PEM check. Encoded and ParseWhole are templates that each encoder or parser instantiates.
 * Buffers that OpenSSL allocates are held by the project's handle types until they have been
 * copied into plain bytes or strings.
 */
#include "platform/keystore/OpenSslSupport.h"

#include <algorithm>
#include <climits>

namespace Platform {
namespace KeyStoreOpenSsl {

namespace {

template <typename T, int (*Encode)(const T*, unsigned char**)>
Bytes Encoded(const T* item) {
    // With a null output pointer, the i2d function allocates the buffer itself and stores its
    // address in der.
    unsigned char* der = nullptr;
    const int length = Encode(item, &der);
    if (length <= 0) return {};
    // owned frees the OpenSSL buffer once the bytes have been copied out.
    OpenSslBytes owned(der);
    return Bytes(der, der + length);
}

}  // namespace

Bytes ToDer(X509* certificate) { return Encoded<X509, i2d_X509>(certificate); }

IssuerSerial IssuerSerialOf(const X509* certificate) {
    return {Encoded<X509_NAME, i2d_X509_NAME>(X509_get_issuer_name(certificate)),
            Encoded<ASN1_INTEGER, i2d_ASN1_INTEGER>(X509_get0_serialNumber(certificate))};
}

namespace {

// One item of type T from DER bytes that hold exactly it.
template <typename T, T* (*Decode)(T**, const unsigned char**, long), void (*Free)(T*)>
std::unique_ptr<T, FreeWith<T, Free>> ParseWhole(const Bytes& der) {
    // The parser takes a long length, so larger inputs could not be passed to it; empty input is
    // refused outright.
    if (der.empty() || der.size() > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = der.data();
    std::unique_ptr<T, FreeWith<T, Free>> item(Decode(nullptr, &p, static_cast<long>(der.size())));
    // Decode moves p past what it consumed; a valid certificate followed by one stray byte leaves
    // p one byte short, and the result is null.
    if (!item || p != der.data() + der.size()) return nullptr;
    return item;
}

}  // namespace

X509Ptr ParseCertificate(const Bytes& der) { return ParseWhole<X509, d2i_X509, X509_free>(der); }

X509CrlPtr ParseCrl(const Bytes& der) {
    return ParseWhole<X509_CRL, d2i_X509_CRL, X509_CRL_free>(der);
}

X509NamePtr ParseName(const Bytes& der) {
    return ParseWhole<X509_NAME, d2i_X509_NAME, X509_NAME_free>(der);
}

std::string SubjectLabel(X509* certificate) {
    const X509_NAME* subject = X509_get_subject_name(certificate);
    // Starting from -1 finds the first common name.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    const ASN1_STRING* value =
        index < 0 ? nullptr : X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* text = nullptr;
    // A negative result means the conversion failed, and the whole subject line is used instead.
    if (value && ASN1_STRING_to_UTF8(&text, value) >= 0) {
        const OpenSslBytes owned(text);
        // The string is built from text before owned frees it.
        return reinterpret_cast<const char*>(text);
    }
    // With a null buffer, X509_NAME_oneline allocates its result, which OpenSslText then frees.
    const OpenSslText line(X509_NAME_oneline(subject, nullptr, 0));
    return line ? line.get() : "";
}

// The reference count is raised first, so releasing the returned pointer leaves the caller's own
// reference intact.
EvpPkeyPtr ShareKey(EVP_PKEY* key) { return EVP_PKEY_up_ref(key) == 1 ? EvpPkeyPtr(key) : nullptr; }

bool IsRsa(const EVP_PKEY* key) { return EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA; }

const EVP_MD* DigestFor(DigestType type) {
    switch (type) {
        case DigestType::MD5:
            return EVP_md5();
        case DigestType::SHA1:
            return EVP_sha1();
        case DigestType::SHA256:
            return EVP_sha256();
        case DigestType::SHA384:
            return EVP_sha384();
        case DigestType::SHA512:
            return EVP_sha512();
    }
    // Reached only for a value outside the listed enumerators.
    return nullptr;
}

bool LooksLikePem(const Bytes& data) {
    static const char kBegin[] = "-----BEGIN ";
    // The marker may appear anywhere in the data, so text before the PEM block is allowed; sizeof
    // minus one leaves out the terminating zero.
    return std::search(data.begin(), data.end(), kBegin, kBegin + sizeof kBegin - 1) != data.end();
}

}  // namespace KeyStoreOpenSsl
}  // namespace Platform
