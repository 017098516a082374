// KeyInfo written for the signer of the test authority: which children each option bit
// gives, their values against what OpenSSL reads from the certificate, and the signature
// that carries them verified by the library after a round trip through text.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGKeyInfoList.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/enc/XSECKeyInfoResolverDefault.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/framework/XSECProvider.hpp>
#include <xsec/xenc/XENCCipher.hpp>
#include <xsec/xenc/XENCEncryptedKey.hpp>

#include "crypto/CertFixture.h"
#include "engine/DSIGKeyInfoQvex.h"
#include "engine/QvexKeyInfo.h"
#include "engine/QvexRecords.h"
#include "engine/SignatureFixture.h"
#include "engine/TestCertificate.h"

namespace {

using etest::Utf8;
using etest::Xml;
using sigtest::NoSpace;
using xercesc::DOMElement;
using xercesc::DOMNode;

// The element children of `element` as "Name(Child Child(...))"; elements outside the
// XML-DSig namespace show as "?Name".
std::string Describe(const DOMElement* element) {
    std::string out;
    for (const DOMNode* child = element->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        if (child->getNodeType() != DOMNode::ELEMENT_NODE) continue;
        if (!out.empty()) out += ' ';
        const bool dsig = xercesc::XMLString::equals(child->getNamespaceURI(),
                                                     DSIGConstants::s_unicodeStrURIDSIG);
        out += (dsig ? "" : "?") + Utf8(child->getLocalName());
        const std::string inner = Describe(static_cast<const DOMElement*>(child));
        if (!inner.empty()) out += "(" + inner + ")";
    }
    return out;
}

std::string DescribeKeyInfo(xercesc::DOMDocument* doc) {
    DOMElement* keyInfo = sigtest::FindDsig(doc, "KeyInfo");
    return keyInfo == nullptr ? "no KeyInfo" : Describe(keyInfo);
}

// Every KeyInfo value present in `doc` equals what OpenSSL reads of the certificate.
void ExpectValues(xercesc::DOMDocument* doc, const sigtest::CertFacts& facts) {
    const struct {
        const char* element;
        std::string expected;
    } values[] = {
        {"X509SubjectName", facts.subjectDN},      {"X509IssuerName", facts.issuerDN},
        {"X509SerialNumber", facts.serialDecimal}, {"X509SKI", facts.skiBase64},
        {"X509Certificate", facts.derBase64},      {"Modulus", facts.modulusBase64},
        {"Exponent", facts.exponentBase64},
    };
    for (const auto& value : values) {
        if (DOMElement* element = sigtest::FindDsig(doc, value.element)) {
            EXPECT_EQ(NoSpace(Utf8(element->getTextContent())), NoSpace(value.expected))
                << value.element;
        }
    }
}

struct WriterCase {
    const char* name;
    int32_t outputType;
    const char* keyInfo;  // DescribeKeyInfo of the signed document
    // The library's own KeyInfo resolver finds the key (an X509Certificate or KeyValue).
    bool resolvable;
};

constexpr int32_t kSubject = QVEX_OPTION_KEYINFO_SUBJECT_NAME;
constexpr int32_t kIssuerSerial = QVEX_OPTION_KEYINFO_ISSUER_SERIAL;
constexpr int32_t kCertificate = QVEX_OPTION_KEYINFO_CERTIFICATE;
constexpr int32_t kKeyValue = QVEX_OPTION_KEYINFO_KEY_VALUE;
constexpr int32_t kSki = QVEX_OPTION_KEYINFO_SKI;
constexpr int32_t kCrl = QVEX_OPTION_KEYINFO_CRL;

const WriterCase kWriterCases[] = {
    {"Certificate", kCertificate, "X509Data(X509Certificate)", true},
    {"KeyValueBeforeLaterX509Data", kKeyValue | kCertificate,
     "KeyValue(RSAKeyValue(Modulus Exponent)) X509Data(X509Certificate)", true},
    {"SubjectNameX509DataBeforeKeyValue", kSubject | kKeyValue,
     "X509Data(X509SubjectName) KeyValue(RSAKeyValue(Modulus Exponent))", true},
    {"IssuerSerialX509DataBeforeKeyValue", kIssuerSerial | kKeyValue,
     "X509Data(X509IssuerSerial(X509IssuerName X509SerialNumber)) "
     "KeyValue(RSAKeyValue(Modulus Exponent))",
     true},
    {"IssuerSerial", kIssuerSerial, "X509Data(X509IssuerSerial(X509IssuerName X509SerialNumber))",
     false},
    {"SubjectName", kSubject, "X509Data(X509SubjectName)", false},
    {"Ski", kSki, "X509Data(X509SKI)", false},
    {"KeyValue", kKeyValue, "KeyValue(RSAKeyValue(Modulus Exponent))", true},
    {"EverythingInItsOrder", kSubject | kIssuerSerial | kCertificate | kKeyValue | kSki | kCrl,
     "X509Data(X509SubjectName X509IssuerSerial(X509IssuerName X509SerialNumber) X509SKI "
     "X509Certificate) KeyValue(RSAKeyValue(Modulus Exponent))",
     true},
    // Our certificates carry no CRL: nothing, not even an empty X509Data or KeyInfo.
    {"CrlAlone", kCrl, "no KeyInfo", false},
    {"NoBits", QVEX_OPTION_SHA256 | QVEX_OPTION_ENVELOPED, "no KeyInfo", false},
};

void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

using KeyInfoWriterTest = sigtest::SignerTest;

class KeyInfoContentTest : public KeyInfoWriterTest,
                           public ::testing::WithParamInterface<WriterCase> {};

TEST_P(KeyInfoContentTest, SignedRoundTrip) {
    const WriterCase& c = GetParam();
    std::string xml;
    {
        sigtest::EnvelopedSignature signature;
        ASSERT_TRUE(
            QvexKeyInfo::includeInKeyInfoSig(signer_.get(), signature.get(), c.outputType, "Id"));
        xml = signature.Sign(signer_.get());
    }
    etest::Parsed parsed("XML:" + xml);
    ASSERT_TRUE(parsed.ok) << xml;
    EXPECT_EQ(DescribeKeyInfo(parsed.doc()), c.keyInfo);
    ExpectValues(parsed.doc(), facts_);
    // KeyInfo directly follows SignatureValue.
    if (DOMElement* keyInfo = sigtest::FindDsig(parsed.doc(), "KeyInfo")) {
        DOMElement* previous = keyInfo->getPreviousElementSibling();
        ASSERT_NE(previous, nullptr);
        EXPECT_EQ(Utf8(previous->getLocalName()), "SignatureValue");
    }

    EXPECT_TRUE(sigtest::VerifyParsed(parsed, signerPublic_.get()));
    // The library's own resolver takes the key from the KeyInfo where it can.
    DOMElement* element = etest::FindSignatureElement(parsed.doc());
    etest::Signature signature(parsed.doc(), element);
    XSECKeyInfoResolverDefault resolver;
    signature->setKeyInfoResolver(&resolver);
    signature->load();
    if (c.resolvable) {
        EXPECT_TRUE(signature->verify());
    } else {
        EXPECT_THROW(signature->verify(), XSECException);
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, KeyInfoContentTest, ::testing::ValuesIn(kWriterCases),
                         qtest::CaseName<WriterCase>);

// The certificate reference: the X509Certificate element carries a UUID Id and the
// signature covers it, so another certificate put in its place breaks the signature.
struct ReferenceCase {
    const char* name;
    int32_t outputType;
    const char* idName;
    const XMLCh* const* digest;  // of the certificate reference; null: no reference
};

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

const ReferenceCase kReferenceCases[] = {
    {"PlainCertificateIsNotCovered", kCertificate, "Id", nullptr},
    {"ReferenceSha1", kCertificate | QVEX_OPTION_CERT_REFERENCE, "Id",
     &DSIGConstants::s_unicodeStrURISHA1},
    {"ReferenceSha256", kCertificate | QVEX_OPTION_CERT_REFERENCE | QVEX_OPTION_SHA256, "Id",
     &DSIGConstants::s_unicodeStrURISHA256},
    {"ReferenceSha384", kCertificate | QVEX_OPTION_CERT_REFERENCE | QVEX_OPTION_SHA384, "Id",
     &DSIGConstants::s_unicodeStrURISHA384},
    {"ReferenceSha512", kCertificate | QVEX_OPTION_CERT_REFERENCE | QVEX_OPTION_SHA512, "Id",
     &DSIGConstants::s_unicodeStrURISHA512},
    {"SHA256WinsOverSHA512",
     kCertificate | QVEX_OPTION_CERT_REFERENCE | QVEX_OPTION_SHA256 | QVEX_OPTION_SHA512, "Id",
     &DSIGConstants::s_unicodeStrURISHA256},
    {"LowerCaseIdName", kCertificate | QVEX_OPTION_CERT_REFERENCE, "id",
     &DSIGConstants::s_unicodeStrURISHA1},
    // Without the certificate there is nothing to reference.
    {"ReferenceBitAlone", QVEX_OPTION_CERT_REFERENCE | kSubject, "Id", nullptr},
};

class CertificateReferenceTest : public KeyInfoWriterTest,
                                 public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(CertificateReferenceTest, ReferenceCoversTheCertificate) {
    const ReferenceCase& c = GetParam();
    std::string xml;
    {
        sigtest::EnvelopedSignature signature;
        ASSERT_TRUE(QvexKeyInfo::includeInKeyInfoSig(signer_.get(), signature.get(), c.outputType,
                                                     c.idName));
        xml = signature.Sign(signer_.get(), {c.idName});
    }
    etest::Parsed parsed("XML:" + xml);
    ASSERT_TRUE(parsed.ok) << xml;
    xercesc::DOMNodeList* references = parsed.doc()->getElementsByTagNameNS(
        DSIGConstants::s_unicodeStrURIDSIG, Xml("Reference").c_str());
    DOMElement* certificate = sigtest::FindDsig(parsed.doc(), "X509Certificate");

    if (c.digest == nullptr) {
        EXPECT_EQ(references->getLength(), 1u);
        if (certificate != nullptr) {
            EXPECT_FALSE(certificate->hasAttribute(Xml(c.idName).c_str()));
        }
    } else {
        ASSERT_NE(certificate, nullptr);
        const std::string id = Utf8(certificate->getAttribute(Xml(c.idName).c_str()));
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                                    "[0-9a-f]{4}-[0-9a-f]{12}")))
            << id;
        ASSERT_EQ(references->getLength(), 2u);
        auto* reference = static_cast<DOMElement*>(references->item(1));
        EXPECT_EQ(Utf8(reference->getAttribute(Xml("URI").c_str())), "#" + id);
        EXPECT_EQ(Describe(reference), "DigestMethod DigestValue") << "no transforms";
        auto* digestMethod = static_cast<DOMElement*>(reference->getFirstElementChild());
        EXPECT_EQ(Utf8(digestMethod->getAttribute(Xml("Algorithm").c_str())), Utf8(*c.digest));
    }
    ASSERT_TRUE(sigtest::VerifyParsed(parsed, signerPublic_.get(), {c.idName}));

    // Another certificate in place of the signer's.
    if (certificate == nullptr) return;
    certificate->setTextContent(Xml(sigtest::Facts("recipient").derBase64).c_str());
    EXPECT_EQ(sigtest::VerifyParsed(parsed, signerPublic_.get(), {c.idName}), c.digest == nullptr);
}

INSTANTIATE_TEST_SUITE_P(Options, CertificateReferenceTest, ::testing::ValuesIn(kReferenceCases),
                         qtest::CaseName<ReferenceCase>);

// A certificate that yields only some parts: the others are left out, and the serial
// number is written in decimal.
TEST_F(KeyInfoWriterTest, PartsACertificateCannotGiveAreLeftOut) {
    TestCertificate bare;  // no DER, no key, no SKI, no CRL
    bare.subjectDN = "CN=Bare,O=Quorvex Test";
    bare.issuerDN = "CN=Quorvex Test Intermediate,O=Quorvex Test,C=SI";
    bare.serial = BigInteger(10);
    sigtest::EnvelopedSignature signature;
    ASSERT_TRUE(QvexKeyInfo::includeInKeyInfoSig(&bare, signature.get(),
                                                 kSubject | kIssuerSerial | kCertificate |
                                                     kKeyValue | kSki | kCrl |
                                                     QVEX_OPTION_CERT_REFERENCE,
                                                 "Id"));
    EXPECT_EQ(DescribeKeyInfo(signature.doc()),
              "X509Data(X509SubjectName X509IssuerSerial(X509IssuerName X509SerialNumber))");
    EXPECT_EQ(Utf8(sigtest::FindDsig(signature.doc(), "X509SerialNumber")->getTextContent()), "10");
    EXPECT_EQ(signature->getReferenceList()->getSize(), 1u);

    TestCertificate empty;  // nothing at all
    sigtest::EnvelopedSignature second;
    ASSERT_TRUE(QvexKeyInfo::includeInKeyInfoSig(&empty, second.get(), 0xFE00, "Id"));
    EXPECT_EQ(DescribeKeyInfo(second.doc()), "no KeyInfo");
}

TEST_F(KeyInfoWriterTest, MissingObjectsWriteNothing) {
    sigtest::EnvelopedSignature signature;
    EXPECT_FALSE(QvexKeyInfo::includeInKeyInfoSig(nullptr, signature.get(), kCertificate, "Id"));
    EXPECT_FALSE(QvexKeyInfo::includeInKeyInfoSig(signer_.get(), nullptr, kCertificate, "Id"));
    EXPECT_FALSE(QvexKeyInfo::includeInKeyInfoEnc(nullptr, nullptr, kCertificate));
    EXPECT_EQ(QvexKeyInfo::appendX509Data(nullptr), nullptr);
    EXPECT_EQ(DescribeKeyInfo(signature.doc()), "no KeyInfo");
}

// Our X509Data object takes the library's place in the signature's KeyInfo list, over the
// same element, and the library can still write into it.
TEST_F(KeyInfoWriterTest, AppendedX509DataIsOursInTheList) {
    sigtest::EnvelopedSignature signature;
    DSIGKeyInfoQvex* x509 = QvexKeyInfo::appendX509Data(signature.get());
    ASSERT_NE(x509, nullptr);
    DSIGKeyInfoList* list = signature->getKeyInfoList();
    ASSERT_GE(list->getSize(), 1u);
    EXPECT_EQ(list->item(list->getSize() - 1), x509);
    EXPECT_EQ(x509->getKeyInfoDOMNode()->getParentNode(),
              sigtest::FindDsig(signature.doc(), "KeyInfo"));
    x509->setX509SubjectName(Xml("CN=Someone").c_str());
    x509->appendX509CertificateWithReference(Xml(facts_.derBase64).c_str(), nullptr,
                                             DSIGConstants::s_unicodeStrURISHA1, "Id");
    EXPECT_EQ(DescribeKeyInfo(signature.doc()), "X509Data(X509SubjectName X509Certificate)");
    EXPECT_EQ(x509->getCertificateListSize(), 1) << "recorded as the library records";
    // Without a signature object no reference is made.
    EXPECT_EQ(signature->getReferenceList()->getSize(), 1u);

    // A second X509Data gets a second object of ours.
    DSIGKeyInfoQvex* second = QvexKeyInfo::appendX509Data(signature.get());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->getKeyInfoDOMNode(), x509->getKeyInfoDOMNode());
    EXPECT_EQ(list->item(list->getSize() - 1), second);
    EXPECT_EQ(DescribeKeyInfo(signature.doc()),
              "X509Data(X509SubjectName X509Certificate) X509Data");
}

TEST_F(KeyInfoWriterTest, NoSignatureElementNoX509Data) {
    XSECProvider provider;
    DSIGSignature* blank = provider.newSignature();
    EXPECT_EQ(QvexKeyInfo::appendX509Data(blank), nullptr);
    provider.releaseSignature(blank);
}

// The KeyInfo of an encrypted key: the same items, the certificate always plain.
TEST_F(KeyInfoWriterTest, EncryptedKeyKeyInfo) {
    const struct {
        const char* name;
        int32_t outputType;
        const char* keyInfo;
    } cases[] = {
        {"everything",
         kSubject | kIssuerSerial | kCertificate | kKeyValue | kSki | kCrl |
             QVEX_OPTION_CERT_REFERENCE,
         "X509Data(X509SubjectName X509IssuerSerial(X509IssuerName X509SerialNumber) X509SKI "
         "X509Certificate) KeyValue(RSAKeyValue(Modulus Exponent))"},
        {"key value first", kKeyValue | kCertificate,
         "KeyValue(RSAKeyValue(Modulus Exponent)) X509Data(X509Certificate)"},
        {"nothing", kCrl, "no KeyInfo"},
    };
    std::unique_ptr<Crypto::CertificateMac> recipient = FromDer("recipient");
    const sigtest::CertFacts facts = sigtest::Facts("recipient");
    const unsigned char contentKey[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        etest::Parsed parsed("XML:<Keys xmlns=\"urn:quorvex:test\"/>");
        ASSERT_TRUE(parsed.ok);
        XSECProvider provider;
        XENCCipher* cipher = provider.newCipher(parsed.doc());
        cipher->setKEK(new MacKeyRSA(recipient.get()));
        std::unique_ptr<XENCEncryptedKey> key(cipher->encryptKey(
            contentKey, sizeof contentKey, DSIGConstants::s_unicodeStrURIRSA_1_5));
        ASSERT_TRUE(QvexKeyInfo::includeInKeyInfoEnc(recipient.get(), key.get(), c.outputType));
        parsed.root()->appendChild(key->getElement());
        EXPECT_EQ(DescribeKeyInfo(parsed.doc()), c.keyInfo);
        ExpectValues(parsed.doc(), facts);
        if (DOMElement* certificate = sigtest::FindDsig(parsed.doc(), "X509Certificate")) {
            EXPECT_EQ(certificate->getAttributes()->getLength(), 0u);
        }
        provider.releaseCipher(cipher);
    }
}

// xmlsec1 verifies a signature whose KeyInfo carries the certificate, with the test root
// as its only trust anchor, and one whose reference covers the certificate.
TEST_F(KeyInfoWriterTest, Xmlsec1VerifiesX509DataSignatures) {
    if (!sigtest::HaveXmlsec1()) GTEST_SKIP() << "xmlsec1 is not installed";
    const struct {
        const char* name;
        int32_t outputType;
        std::vector<std::string> extraArgs;
    } cases[] = {
        {"X509Data", kSubject | kIssuerSerial | kSki | kCertificate, {}},
        {"certificate reference",
         kCertificate | QVEX_OPTION_CERT_REFERENCE | QVEX_OPTION_SHA256,
         {"--id-attr:Id", "http://www.w3.org/2000/09/xmldsig#:X509Certificate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml;
        {
            sigtest::EnvelopedSignature signature;
            ASSERT_TRUE(QvexKeyInfo::includeInKeyInfoSig(signer_.get(), signature.get(),
                                                         c.outputType, "Id"));
            xml = signature.Sign(signer_.get());
        }
        std::vector<std::string> args = sigtest::TrustArgs();
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        const sigtest::Run run = sigtest::Xmlsec1Verify(xml, args);
        EXPECT_EQ(run.status, 0) << run.output << "\n" << xml;

        // The same document with a changed amount fails.
        std::string changed = xml;
        changed.replace(changed.find("125.40"), 6, "925.40");
        EXPECT_NE(sigtest::Xmlsec1Verify(changed, args).status, 0);
    }
}

}  // namespace
