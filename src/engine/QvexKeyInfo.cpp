/*
 * Writes a certificate's details into the KeyInfo of a signature or of an encrypted key, choosing
 * items by the QVEX_OPTION_KEYINFO_ bits. WriteItems holds the order and conditions both callers
 * share and reaches the target only through three callables: one makes the X509Data on first need,
 * one appends an RSA key value, one appends the certificate. For signatures the X509Data is a
 * DSIGKeyInfoQvex registered over the library's element, so a certificate can be written with a
 * reference. For encrypted keys the library's own X509Data is used.
 */
#include "engine/QvexKeyInfo.h"

#include <memory>
#include <vector>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGKeyInfoList.hpp>
#include <xsec/dsig/DSIGKeyInfoX509.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/xenc/XENCEncryptedKey.hpp>

#include "crypto/BigIntegerUtils.h"
#include "crypto/Certificate.h"
#include "crypto/PublicKeyRSA.h"
#include "crypto/mac/PublicKeyFactoryMac.h"
#include "engine/DSIGKeyInfoQvex.h"
#include "engine/QvexRecords.h"
#include "xmlsec/XmlText.h"

namespace {

bool Has(int32_t outputType, int32_t bit) { return (outputType & bit) != 0; }

std::string Base64(const std::vector<unsigned char>& bytes) {
    std::string text;
    Crypto::Certificate::ByteBufferToBase64(bytes, text);
    return text;
}

// The digest of the certificate reference, chosen as the signature's digest is.
const XMLCh* ReferenceDigest(int32_t outputType) {
    // The first set bit wins in the order SHA-256, SHA-384, SHA-512; with none set, SHA-1 is used.
    if (Has(outputType, QVEX_OPTION_SHA256)) return DSIGConstants::s_unicodeStrURISHA256;
    if (Has(outputType, QVEX_OPTION_SHA384)) return DSIGConstants::s_unicodeStrURISHA384;
    if (Has(outputType, QVEX_OPTION_SHA512)) return DSIGConstants::s_unicodeStrURISHA512;
    return DSIGConstants::s_unicodeStrURISHA1;
}

struct RsaNumbers {
    XmlString modulus;
    XmlString exponent;
};

// The key numbers as base64 of their big-endian bytes; false for a key that is not RSA or
// that the certificate does not yield.
bool RsaKeyNumbers(Crypto::Certificate* certificate, RsaNumbers& out) {
    const Crypto::PublicKeyFactoryMac factory;
    std::unique_ptr<Crypto::PublicKey> key(factory.CreatePublicKey(certificate));
    // A key the factory cannot make, or a non-RSA key, gives no KeyValue item.
    if (!key || key->GetAlgorithm() != Crypto::PublicKey::RSA) return false;
    // The algorithm test above is what makes this cast valid.
    const auto* rsa = static_cast<const Crypto::PublicKeyRSA*>(key.get());
    std::string modulus;
    std::string exponent;
    Crypto::Certificate::BigIntegerToBase64(rsa->modulus, modulus);
    Crypto::Certificate::BigIntegerToBase64(rsa->exponent, exponent);
    // Either number empty gives no KeyValue, rather than one with a missing part.
    if (modulus.empty() || exponent.empty()) return false;
    out = {Utf8ToXml(modulus), Utf8ToXml(exponent)};
    return true;
}

// The KeyInfo items one after the other, over an X509Data object that `appendX509Data`
// makes when the first X509 item is written.
template <class AppendX509Data, class AppendKeyValue, class AppendCertificate>
void WriteItems(Crypto::Certificate* certificate, int32_t outputType, AppendX509Data appendX509Data,
                AppendKeyValue appendKeyValue, AppendCertificate appendCertificate) {
    // Stays null until an X509 item is really written, so no empty X509Data appears when every
    // item is skipped.
    DSIGKeyInfoX509* x509 = nullptr;
    auto x509Data = [&]() {
        // If making it failed, the next item tries again; items find null and are skipped.
        if (x509 == nullptr) x509 = appendX509Data();
        return x509;
    };

    if (Has(outputType, QVEX_OPTION_KEYINFO_SUBJECT_NAME)) {
        const std::string subject = certificate->SubjectDN();
        // An empty subject writes nothing and does not make the X509Data.
        if (!subject.empty() && x509Data() != nullptr) {
            x509->setX509SubjectName(Utf8ToXml(subject).c_str());
        }
    }
    if (Has(outputType, QVEX_OPTION_KEYINFO_ISSUER_SERIAL)) {
        const std::string issuer = certificate->IssuerDN();
        if (!issuer.empty() && x509Data() != nullptr) {
            const std::string serial = bigIntegerToString(certificate->SerialNumber());
            x509->setX509IssuerSerial(Utf8ToXml(issuer).c_str(), Utf8ToXml(serial).c_str());
        }
    }
    if (Has(outputType, QVEX_OPTION_KEYINFO_KEY_VALUE)) {
        RsaNumbers numbers;
        // The KeyValue lies outside X509Data, so it does not call x509Data.
        if (RsaKeyNumbers(certificate, numbers)) appendKeyValue(numbers);
    }
    if (Has(outputType, QVEX_OPTION_KEYINFO_SKI)) {
        const std::vector<unsigned char> ski = certificate->SKI();
        if (!ski.empty() && x509Data() != nullptr) {
            x509->setX509SKI(Utf8ToXml(Base64(ski)).c_str());
        }
    }
    if (Has(outputType, QVEX_OPTION_KEYINFO_CERTIFICATE)) {
        std::vector<unsigned char> der;
        // The DER must be produced and non-empty before the X509Data is made for it.
        if (certificate->OutputDER(der) && !der.empty() && x509Data() != nullptr) {
            appendCertificate(x509, Utf8ToXml(Base64(der)));
        }
    }
    if (Has(outputType, QVEX_OPTION_KEYINFO_CRL)) {
        std::vector<unsigned char> crl;
        if (certificate->OutputCRL(crl) && !crl.empty() && x509Data() != nullptr) {
            x509->appendX509CRL(Utf8ToXml(Base64(crl)).c_str());
        }
    }
}

}  // namespace

DSIGKeyInfoQvex* QvexKeyInfo::appendX509Data(DSIGSignature* signature) {
    // Without a document the library would write through a null element.
    if (signature == nullptr || signature->getParentDocument() == nullptr) return nullptr;
    // The library makes the KeyInfo element only together with an item, so it makes the
    // X509Data; ours is registered over the same element. The library's object stays in
    // the list (the list cannot remove an entry) but is never written through.
    DSIGKeyInfoX509* made = nullptr;
    // A library failure gives null, and WriteItems then skips the X509 items.
    try {
        made = signature->appendX509Data();
    } catch (const XSECException&) {
        return nullptr;
    }
    // The new object uses the library object's environment and KeyInfo element, so both write into
    // the same element.
    auto qvex = std::make_unique<DSIGKeyInfoQvex>(DSIGKeyInfoQvex::EnvironmentOf(made),
                                                  made->getKeyInfoDOMNode());
    signature->getKeyInfoList()->addKeyInfo(qvex.get());
    // The unique_ptr deletes the object if addKeyInfo throws; after that, release leaves the
    // object to the key-info list.
    return qvex.release();
}

bool QvexKeyInfo::includeInKeyInfoSig(Crypto::Certificate* certificate, DSIGSignature* signature,
                                      int32_t outputType, const std::string& idAttributeName) {
    // Returns true whenever both are present, even when the bits select nothing or every item was
    // skipped.
    if (certificate == nullptr || signature == nullptr) return false;
    WriteItems(
        certificate, outputType, [&]() -> DSIGKeyInfoX509* { return appendX509Data(signature); },
        [&](const RsaNumbers& numbers) {
            signature->appendRSAKeyValue(numbers.modulus.c_str(), numbers.exponent.c_str());
        },
        [&](DSIGKeyInfoX509* x509, const XmlString& base64) {
            if (Has(outputType, QVEX_OPTION_CERT_REFERENCE)) {
                // The cast holds because x509 came from appendX509Data above, which makes a
                // DSIGKeyInfoQvex.
                static_cast<DSIGKeyInfoQvex*>(x509)->appendX509CertificateWithReference(
                    base64.c_str(), signature, ReferenceDigest(outputType), idAttributeName);
            } else {
                x509->appendX509Certificate(base64.c_str());
            }
        });
    return true;
}

bool QvexKeyInfo::includeInKeyInfoEnc(Crypto::Certificate* certificate,
                                      XENCEncryptedKey* encryptedKey, int32_t outputType) {
    // Like the signature case, true does not mean that any item was written.
    if (certificate == nullptr || encryptedKey == nullptr) return false;
    WriteItems(
        certificate, outputType, [&]() { return encryptedKey->appendX509Data(); },
        [&](const RsaNumbers& numbers) {
            encryptedKey->appendRSAKeyValue(numbers.modulus.c_str(), numbers.exponent.c_str());
        },
        [&](DSIGKeyInfoX509* x509, const XmlString& base64) {
            // Encrypted keys take no certificate reference, whatever QVEX_OPTION_CERT_REFERENCE
            // says.
            x509->appendX509Certificate(base64.c_str());
        });
    return true;
}
