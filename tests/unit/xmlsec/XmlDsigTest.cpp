/*
 * Signs a small invoice document with an enveloped XML signature, using MacKeyRSA over the
 * signer's identity in the key store, and checks the result with the library's own verifier.
 * SignDocument builds the signature on a freshly parsed DOM and serialises it. VerifyDocument
 * reparses that text and verifies it in one of two ways: with the key resolved from the embedded
 * KeyInfo, or with a caller-supplied MacKeyRSA over a certificate that has no private key. Each
 * test runs once per DsigCase, so every signature method, digest and KeyInfo form goes through
 * both the good path and the tampered path.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <memory>
#include <string>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGKeyInfoX509.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/XSECKeyInfoResolverDefault.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/framework/XSECProvider.hpp>

#include "xmlsec/MacKeyRSA.h"
#include "xmlsec/XmlHandles.h"
#include "xmlsec/XmlSecFixture.h"

namespace {

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xtest::Bytes;
using xtest::KeyNumber;
using xtest::Serialise;
using xtest::XStr;

// ChangedContentDoesNotVerify searches for the text "125.40" and rewrites it, so any edit to this
// document must keep that exact amount.
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Invoice xmlns=\"urn:quorvex:test\"><Amount currency=\"EUR\">125.40</Amount>"
    "<Payee>Acme, Inc.</Payee></Invoice>";

// A parsed document that lives as long as its parser.
struct Parsed {
    // The parser owns the DOMDocument, so doc stays usable only while this unique_ptr holds the
    // parser; moving a Parsed moves ownership without invalidating doc.
    std::unique_ptr<xercesc::XercesDOMParser> parser;
    DOMDocument* doc = nullptr;
};

// Namespace processing is turned on so the default namespace and the ds prefix resolve when a
// signature is loaded back; callers must check doc for null before using it.
Parsed Parse(const std::string& xml) {
    Parsed parsed;
    parsed.parser = std::make_unique<xercesc::XercesDOMParser>();
    parsed.parser->setDoNamespaces(true);
    parsed.parser->setCreateEntityReferenceNodes(true);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                      "quorvex-test");
    parsed.parser->parse(source);
    parsed.doc = parsed.parser->getDocument();
    return parsed;
}

// Selects what SignDocument embeds as KeyInfo: the RSA modulus and exponent, or the signer's DER
// certificate in base64.
enum class KeyInfo { KeyValue, X509Data };

// The fields point at the library's URI constants instead of copying them, so the values are read
// only when a test body runs, after the global environment has initialised the libraries.
struct DsigCase {
    const char* name;
    const XMLCh* const* signatureMethod;
    const XMLCh* const* digestMethod;
    KeyInfo keyInfo;
};

// Makes gtest print a parameter as its case name instead of dumping raw bytes.
void PrintTo(const DsigCase& c, std::ostream* out) { *out << c.name; }

// RsaSha384X509Data pairs a SHA-384 signature with a SHA-256 reference digest, which shows that
// the two algorithms are chosen independently; it is the only case that embeds X509Data.
const DsigCase kCases[] = {
    {"RsaSha1KeyValue", &DSIGConstants::s_unicodeStrURIRSA_SHA1,
     &DSIGConstants::s_unicodeStrURISHA1, KeyInfo::KeyValue},
    {"RsaSha256KeyValue", &DSIGConstants::s_unicodeStrURIRSA_SHA256,
     &DSIGConstants::s_unicodeStrURISHA256, KeyInfo::KeyValue},
    {"RsaSha384X509Data", &DSIGConstants::s_unicodeStrURIRSA_SHA384,
     &DSIGConstants::s_unicodeStrURISHA256, KeyInfo::X509Data},
    {"RsaSha512KeyValue", &DSIGConstants::s_unicodeStrURIRSA_SHA512,
     &DSIGConstants::s_unicodeStrURISHA512, KeyInfo::KeyValue},
};

// Releases a signature to its provider.
class XmlDsigTest : public xtest::KeyStoreKeysTest, public ::testing::WithParamInterface<DsigCase> {
protected:
    // Signs kDocument with an enveloped signature made by the library with MacKeyRSA over the
    // signer's key in the store; returns the serialised document.
    std::string SignDocument() {
        const DsigCase& c = GetParam();
        // The signer identity carries its private key in the store; MacKeyRSA signs through it,
        // and the identity must outlive sig->sign().
        std::unique_ptr<Crypto::CertificateMac> signer = Identity("signer");
        Parsed parsed = Parse(kDocument);
        EXPECT_NE(parsed.doc, nullptr);
        // Returning "" makes the caller's SignatureValue assertion fail cleanly instead of
        // dereferencing a null document.
        if (!parsed.doc) return "";

        XSECProvider provider;
        // sig is declared after provider, so it is destroyed first and is handed back to a
        // provider that still exists.
        XmlHandles::SignaturePtr sig(provider.newSignature(),
                                     XmlHandles::ReleaseSignature{&provider});
        sig->setDSIGNSPrefix(XStr("ds").get());
        // The blank signature uses exclusive C14N without comments and the case's signature
        // method; appending it as the last child of Invoice makes it enveloped.
        DOMElement* node = sig->createBlankSignature(
            parsed.doc, DSIGConstants::s_unicodeStrURIEXC_C14N_NOC, *c.signatureMethod);
        parsed.doc->getDocumentElement()->appendChild(node);
        // An empty URI references the whole document; without the enveloped-signature transform,
        // the digest would cover the Signature element and so depend on its own value.
        DSIGReference* reference = sig->createReference(XStr("").get(), *c.digestMethod);
        reference->appendEnvelopedSignatureTransform();

        if (c.keyInfo == KeyInfo::KeyValue) {
            OpenSsl::EvpPkeyPtr key = PublicKey("signer");
            // KeyNumber yields the base64 big-endian bytes of N and E, which is the form
            // RSAKeyValue carries.
            const XStr modulus(KeyNumber(key.get(), OSSL_PKEY_PARAM_RSA_N).c_str());
            const XStr exponent(KeyNumber(key.get(), OSSL_PKEY_PARAM_RSA_E).c_str());
            sig->appendRSAKeyValue(modulus.get(), exponent.get());
        } else {
            const XStr certificate(xtest::Base64(qtest::Pki("signer.der")).c_str());
            sig->appendX509Data()->appendX509Certificate(certificate.get());
        }
        // The signature owns the key; the certificate outlives both.
        sig->setSigningKey(new MacKeyRSA(signer.get()));
        sig->sign();
        // Releasing the signature object leaves its element in the DOM, so the serialised text
        // below still contains it.
        sig.reset();
        return Serialise(parsed.doc);
    }

    // Verifies the first signature of `xml` with the key its KeyInfo gives (made through the
    // installed provider), or with `key` when given (the signature takes it).
    static bool VerifyDocument(const std::string& xml, XSECCryptoKey* key = nullptr) {
        // The key is owned immediately, so it is freed even when parsing fails and the function
        // returns early.
        std::unique_ptr<XSECCryptoKey> owned(key);
        Parsed parsed = Parse(xml);
        if (!parsed.doc) return false;
        XSECProvider provider;
        XmlHandles::SignaturePtr sig(provider.newSignatureFromDOM(parsed.doc),
                                     XmlHandles::ReleaseSignature{&provider});
        // newSignatureFromDOM picks the document's first Signature element; load() reads its
        // SignedInfo and KeyInfo before any key can be set.
        sig->load();
        if (owned) {
            // Ownership passes to the signature, so owned must not delete the key as well.
            sig->setSigningKey(owned.release());
        } else {
            // The library's resolver: an RSAKeyValue becomes a key from the installed provider.
            XSECKeyInfoResolverDefault resolver;
            sig->setKeyInfoResolver(&resolver);
        }
        // Returns false when a reference digest or the signature value does not match.
        return sig->verify();
    }
};

TEST_P(XmlDsigTest, SignedThroughKeyStoreVerifiesWithTheLibrary) {
    const std::string signedXml = SignDocument();
    // Asserting here stops the test before verifying when signing produced no signature.
    ASSERT_NE(signedXml.find("SignatureValue"), std::string::npos) << signedXml;

    EXPECT_TRUE(VerifyDocument(signedXml));
    std::unique_ptr<Crypto::CertificateMac> signer = PublicOnly("signer");
    // A certificate without its private key is enough to verify, which checks that MacKeyRSA
    // verifies with the public key alone.
    EXPECT_TRUE(VerifyDocument(signedXml, new MacKeyRSA(signer.get())));
}

TEST_P(XmlDsigTest, ChangedContentDoesNotVerify) {
    const std::string signedXml = SignDocument();
    std::string changed = signedXml;
    const size_t amount = changed.find("125.40");
    ASSERT_NE(amount, std::string::npos);
    // Replaces the six characters "125.40" with "925.40"; the reference digest then no longer
    // matches.
    changed.replace(amount, 6, "925.40");

    EXPECT_FALSE(VerifyDocument(changed));
    // Another certificate's key does not verify the untouched document either.
    std::unique_ptr<Crypto::CertificateMac> other = PublicOnly("recipient");
    // The recipient's key fails on the signature value itself, because the digests of the
    // untouched document still match.
    EXPECT_FALSE(VerifyDocument(signedXml, new MacKeyRSA(other.get())));
}

// The name generator gives test names such as
// Signatures/XmlDsigTest.ChangedContentDoesNotVerify/RsaSha1KeyValue.
INSTANTIATE_TEST_SUITE_P(Signatures, XmlDsigTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DsigCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
