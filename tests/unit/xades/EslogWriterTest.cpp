// The eSlog qualifying properties written for the signer of the test authority: the tree,
// the values against what OpenSSL reads of the certificate, the signing time, and a
// signature that covers them, checked by the library, by the XAdES reader and by xmlsec1.

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>

#include "crypto/BigIntegerUtils.h"
#include "crypto/CertFixture.h"
#include "engine/SignatureFixture.h"
#include "support/ScopedEnv.h"
#include "xades/Env.h"
#include "xades/EslogProperties.h"
#include "xades/Exception.h"
#include "xades/Signature.h"
#include "xades/XAdESConstants.h"

namespace {

using etest::Utf8;
using etest::Xml;
using xercesc::DOMElement;
using xercesc::DOMNode;

// `element` and its descendants as "prefix:Name{ns}[attributes]=text(children)", where ns
// is "ds" for XML-DSig, "xades" for XAdES 1.1.1 and the URI otherwise; namespace
// declarations are left out.
std::string Tree(const DOMElement* element) {
    std::string out = Utf8(element->getNodeName());
    const std::string uri = Utf8(element->getNamespaceURI());
    out += "{" +
           (uri == Utf8(DSIGConstants::s_unicodeStrURIDSIG) ? std::string("ds")
            : uri == XAdES::kNamespaceUri                   ? std::string("xades")
                                                            : uri) +
           "}";
    const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
    std::string attributeText;
    for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
        const DOMNode* attribute = attributes->item(i);
        const std::string name = Utf8(attribute->getNodeName());
        if (name.rfind("xmlns", 0) == 0) continue;
        if (!attributeText.empty()) attributeText += ' ';
        attributeText += name + "=" + Utf8(attribute->getNodeValue());
    }
    if (!attributeText.empty()) out += "[" + attributeText + "]";
    std::string children;
    std::string text;
    for (const DOMNode* child = element->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) {
            if (!children.empty()) children += ' ';
            children += Tree(static_cast<const DOMElement*>(child));
        } else if (child->getNodeType() == DOMNode::TEXT_NODE) {
            text += Utf8(child->getNodeValue());
        }
    }
    if (!text.empty()) out += "=" + text;
    if (!children.empty()) out += "(" + children + ")";
    return out;
}

DOMElement* FindXades(xercesc::DOMDocument* doc, const char* localName) {
    xercesc::DOMNodeList* list =
        doc->getElementsByTagNameNS(XAdES::kNamespace, Xml(localName).c_str());
    return list->getLength() == 0 ? nullptr : static_cast<DOMElement*>(list->item(0));
}

class EslogWriterTest : public sigtest::SignerTest {
protected:
    // Writes the properties as the sign operation does: from the certificate's thumbprint,
    // issuer DN and decimal serial number.
    void Write(sigtest::EnvelopedSignature& signature) {
        std::string digest;
        Crypto::Certificate::ByteBufferToBase64(signer_->Hash(), digest);
        ASSERT_EQ(createXADESEslogDSObject(signature.doc(), signature.element(), digest,
                                           signer_->IssuerDN(),
                                           bigIntegerToString(signer_->SerialNumber())),
                  1);
    }

    // A signed document with the properties and a reference to them; the signature Id is
    // `id` ("" for none).
    std::string SignWithProperties(const std::string& prefix, const std::string& id) {
        sigtest::EnvelopedSignature signature(prefix);
        if (!id.empty()) signature.element()->setAttribute(u"Id", Xml(id).c_str());
        Write(signature);
        signature->createReference(Xml("#SignedPropertiesId").c_str(),
                                   DSIGConstants::s_unicodeStrURISHA256,
                                   Xml(XAdES::kSignedPropertiesTypeUri).c_str());
        return signature.Sign(signer_.get());
    }
};

TEST_F(EslogWriterTest, TreeForTheSigner) {
    sigtest::EnvelopedSignature signature;
    const std::time_t before = std::time(nullptr);
    Write(signature);
    const std::time_t after = std::time(nullptr);

    DOMElement* object = signature.element()->getLastElementChild();
    ASSERT_NE(object, nullptr);
    DOMElement* signingTime = FindXades(signature.doc(), "SigningTime");
    ASSERT_NE(signingTime, nullptr);
    const std::string time = Utf8(signingTime->getTextContent());

    const std::string expected =
        "ds:Object{ds}(xds:QualifyingProperties{xades}[Target=#SignatureId]("
        "xds:SignedProperties{xades}[Id=SignedPropertiesId]("
        "xds:SignedSignatureProperties{xades}("
        "xds:SigningTime{xades}=" +
        time +
        " "
        "xds:SigningCertificate{xades}(xds:Cert{xades}("
        "xds:CertDigest{xades}(xds:DigestMethod{xades}[Algorithm="
        "http://www.w3.org/2000/09/xmldsig#sha1] xds:DigestValue{xades}=" +
        facts_.sha1Base64 +
        ") "
        "xds:IssuerSerial{xades}(ds:X509IssuerName{ds}=" +
        facts_.issuerDN +
        " "
        "ds:X509SerialNumber{ds}=" +
        facts_.serialDecimal +
        "))) "
        "xds:SignaturePolicyIdentifier{xades}(xds:SignaturePolicyImplied{xades})"
        "))))";
    EXPECT_EQ(Tree(object), expected);
    EXPECT_EQ(facts_.serialDecimal, "8192") << "the authority issues the signer as 0x2000";

    // The signing time: now, as a UTC dateTime.
    ASSERT_TRUE(std::regex_match(time, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")))
        << time;
    std::tm parts{};
    ASSERT_NE(strptime(time.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts), nullptr);
    const std::time_t written = timegm(&parts);
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);

    // The prefix is declared where the signature's digest sees it.
    EXPECT_EQ(Utf8(signature.element()->getAttributeNS(xercesc::XMLUni::fgXMLNSURIName,
                                                       Xml(XAdES::kPrefix).c_str())),
              XAdES::kNamespaceUri);
}

TEST_F(EslogWriterTest, NothingWithoutDocumentOrSignature) {
    sigtest::EnvelopedSignature signature;
    EXPECT_EQ(createXADESEslogDSObject(nullptr, signature.element(), "d", "i", "1"), 0);
    EXPECT_EQ(createXADESEslogDSObject(signature.doc(), nullptr, "d", "i", "1"), 0);
    EXPECT_EQ(FindXades(signature.doc(), "QualifyingProperties"), nullptr);
}

TEST(XmlSchemaDateTimeUtc, UtcWhateverTheLocalZone) {
    qtest::ScopedEnv zone(qtest::ScopedEnv::Values{{"TZ", "IST-5:30"}});
    tzset();
    const struct {
        std::time_t time;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1700000000, "2023-11-14T22:13:20Z"},
        {2147483648LL, "2038-01-19T03:14:08Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlSchemaDateTimeUtc(c.time), c.text);
    }
    tzset();
}

// The signed properties are covered by the signature: it verifies after a round trip
// through text, and a changed signing time breaks it. Without a prefix the XML-DSig
// elements of the properties follow the signature's default namespace.
TEST_F(EslogWriterTest, SignatureCoversTheSignedProperties) {
    for (const char* prefix : {"ds", ""}) {
        SCOPED_TRACE(std::string("prefix \"") + prefix + "\"");
        const std::string xml = SignWithProperties(prefix, "SignatureId");
        etest::Parsed parsed("XML:" + xml);
        ASSERT_TRUE(parsed.ok) << xml;
        DOMElement* issuerName = sigtest::FindDsig(parsed.doc(), "X509IssuerName");
        ASSERT_NE(issuerName, nullptr) << xml;
        EXPECT_EQ(Utf8(issuerName->getPrefix()), prefix);
        EXPECT_TRUE(sigtest::VerifyParsed(parsed, signerPublic_.get())) << xml;

        FindXades(parsed.doc(), "SigningTime")->setTextContent(u"2001-01-01T00:00:00Z");
        EXPECT_FALSE(sigtest::VerifyParsed(parsed, signerPublic_.get()));
    }
}

// The reader takes the written properties as XAdES when the signature's Id is the one the
// fixed Target names; they hold no unsigned properties, so no XAdES-T part (code 4).
TEST_F(EslogWriterTest, ReaderOverWrittenProperties) {
    const struct {
        const char* id;
        int code;
        const char* message;
    } cases[] = {
        {"SignatureId", XAdES::Exception::kNoUnsignedProperties, ""},
        {"Signature-7", XAdES::Exception::kInvalidStructure, XAdES::kInvalidStructureMessage},
        {"", XAdES::Exception::kInvalidStructure, XAdES::kInvalidStructureMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        etest::Parsed parsed("XML:" + SignWithProperties("ds", c.id));
        ASSERT_TRUE(parsed.ok);
        XAdES::Env env;
        env.SetDocument(parsed.doc());
        XAdES::Signature signature(env, etest::FindSignatureElement(parsed.doc()));
        try {
            signature.LoadStructure();
            ADD_FAILURE() << "no exception";
        } catch (const XAdES::Exception& e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(env.GetDSigPrefix(), "ds:");
        ASSERT_NE(env.GetSignatureValue(), nullptr);
        EXPECT_EQ(Utf8(env.GetSignatureValue()->getLocalName()), "SignatureValue");
    }
}

TEST_F(EslogWriterTest, Xmlsec1VerifiesTheSignedProperties) {
    if (!sigtest::HaveXmlsec1()) GTEST_SKIP() << "xmlsec1 is not installed";
    std::vector<std::string> args = sigtest::TrustArgs();
    args.insert(args.end(),
                {"--pubkey-cert-pem", (qtest::PkiDir() / "signer.crt").string(), "--id-attr:Id",
                 std::string(XAdES::kNamespaceUri) + ":SignedProperties"});
    const std::string xml = SignWithProperties("ds", "SignatureId");
    const sigtest::Run run = sigtest::Xmlsec1Verify(xml, args);
    EXPECT_EQ(run.status, 0) << run.output << "\n" << xml;

    const std::regex signingTime("<xds:SigningTime>[^<]*</xds:SigningTime>");
    ASSERT_TRUE(std::regex_search(xml, signingTime)) << xml;
    const std::string changed = std::regex_replace(
        xml, signingTime, "<xds:SigningTime>2001-01-01T00:00:00Z</xds:SigningTime>");
    EXPECT_NE(sigtest::Xmlsec1Verify(changed, args).status, 0);
}

}  // namespace
