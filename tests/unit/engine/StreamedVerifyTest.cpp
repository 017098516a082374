// verifyX reads a document whose one signature covers it whole in one streaming pass; every
// document, streamed or not, must come out of it exactly as out of the DOM way (verifyXInDom):
// code, message, entries, reference URIs and log. Signatures by signX and by xmlsec1 with
// keys of the test authority, some then altered. signX signs a whole UTF-8 document the same
// way without a DOM; what it signs either way must verify here and with xmlsec1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "engine/LogCapture.h"
#include "engine/QvexCode.h"
#include "engine/Sign.h"
#include "engine/SignatureFixture.h"
#include "engine/StreamedDocument.h"
#include "engine/Verify.h"

namespace {

namespace fs = std::filesystem;

// A document whose signature sits deeper down, under namespaces and an xml: attribute its
// SignedInfo inherits, with text that needs escaping, a comment and a PI.
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- before -->\n"
    "<inv:Invoice xmlns:inv=\"urn:inv\" xmlns=\"urn:default\" xml:lang=\"sl\">"
    "<inv:Line n=\"1\" note=\"a&amp;b\">\xc5\xbdlica &lt; 5 \xe2\x82\xac<!-- inside --><?pi "
    "x?></inv:Line>"
    "<inv:Seal xmlns:x=\"urn:x\" x:at=\"1\">%SIGNATURE%</inv:Seal></inv:Invoice>\n";

const char kDsigUri[] = "http://www.w3.org/2000/09/xmldsig#";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// An xmlsec1 template: an enveloped whole-document reference with `transforms` after the
// enveloped one, canonicalised with `c14n`, and `more` (references) in SignedInfo.
std::string Template(const std::string& transforms, const std::string& c14n,
                     const std::string& method = "rsa-sha256",
                     const std::string& keyInfo = "<KeyInfo><X509Data/></KeyInfo>") {
    return Replace(kDocument, "%SIGNATURE%",
                   "<Signature xmlns=\"" + std::string(kDsigUri) +
                       "\"><SignedInfo><CanonicalizationMethod Algorithm=\"" + c14n +
                       "\"/><SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#" +
                       method + "\"/><Reference URI=\"\"><Transforms><Transform Algorithm=\"" +
                       kDsigUri + "enveloped-signature\"/>" + transforms +
                       "</Transforms><DigestMethod "
                       "Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/>"
                       "</Reference></SignedInfo><SignatureValue/>" +
                       keyInfo + "</Signature>");
}

const char kC14n[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
const char kExc[] = "http://www.w3.org/2001/10/xml-exc-c14n#";

std::string TransformXml(const std::string& uri) {
    return "<Transform Algorithm=\"" + uri + "\"/>";
}

// The template signed by xmlsec1 with `args`; "" when it fails.
std::string Xmlsec1Sign(const std::string& xml, const std::string& args) {
    qtest::TempFolder folder;
    const fs::path in = folder.path() / "template.xml";
    const fs::path out = folder.path() / "signed.xml";
    std::ofstream(in, std::ios::binary) << xml;
    const std::string command = "xmlsec1 --sign " + args + " --output " + out.string() + " " +
                                in.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    std::ifstream file(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string Pki(const std::string& name) { return (qtest::PkiDir() / name).string(); }

std::string SignerArgs(const std::string& key = "signer") {
    return "--privkey-pem " + Pki(key + ".key") + "," + Pki("signer.crt");
}

// `input` signed enveloped as a whole by signX with the key store's key.
std::string SignX(const std::string& input, const std::string& signatureType = "") {
    _QUORVEX_PROP prop{};
    prop.cXMLFiles = input.c_str();
    prop.cXmlNodePaths = "X;";
    prop.cReferences = "";
    prop.cURIId = "";
    prop.cSigId = "";
    prop.cHmacPassword = "";
    prop.cCAs = "";
    prop.cIdAttributeName = "Id";
    prop.cSignatureType = signatureType.c_str();
    prop.outputType = QVEX_OPTION_ENVELOPED | QVEX_OPTION_KEYINFO_CERTIFICATE | QVEX_OPTION_SHA256;
    _QUORVEX_RESULT result = signX(prop, "Id");
    EXPECT_EQ(result.error, QVEX_RESULT_SUCCESS) << result.errorMessage;
    std::string xml = result.cXML ? std::string(result.cXML, result.xmlLength) : "";
    FreeStringX(result.cXML);
    return xml;
}

struct Outcome {
    _QUORVEX_RESULT result;
    std::string log;
};

Outcome Verify(const std::string& input, bool streaming, const char* sigId = "") {
    _QUORVEX_PROP prop{};
    prop.cXMLFiles = input.c_str();
    prop.cSigId = sigId;
    prop.cHmacPassword = "hmac secret";
    LogCapture log;
    Outcome outcome;
    outcome.result = streaming ? verifyX(prop, "Id") : verifyXInDom(prop, "Id");
    outcome.log = log.Lines();
    return outcome;
}

bool Streams(const std::string& xml) {
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                      "test");
    StreamedDocument streamed;
    return streamed.Read(source, xml.size());
}

struct Case {
    std::string name;
    std::string xml;
    bool streams;   // whether verifyX takes the streaming way
    int16_t error;  // the code both ways give
    const char* sigId;
};

class StreamedVerify : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keyStore_ = new qtest::TempFolder();
        const fs::path store = keyStore_->path();
        for (const char* folder : {"personal", "other", "root"})
            fs::create_directories(store / folder);
        fs::copy_file(Pki("signer.pem"), store / "personal/signer.pem");
        fs::copy_file(Pki("intermediate.crt"), store / "other/intermediate.crt");
        fs::copy_file(Pki("root.crt"), store / "root/root.crt");
        setenv("QUORVEX_KEYSTORE", store.c_str(), 1);
        setenv("QUORVEX_SYSTEM_ROOTS", "0", 1);
        setenv("QUORVEX_CHOOSER", "first", 1);
    }
    static void TearDownTestSuite() {
        unsetenv("QUORVEX_KEYSTORE");
        unsetenv("QUORVEX_CHOOSER");
        delete keyStore_;
        keyStore_ = nullptr;
    }
    static qtest::TempFolder* keyStore_;
};
qtest::TempFolder* StreamedVerify::keyStore_ = nullptr;

TEST_F(StreamedVerify, SameOutcomeAsTheDomWay) {
    ASSERT_TRUE(sigtest::HaveXmlsec1());
    const std::string inclusive = Xmlsec1Sign(Template("", kC14n), SignerArgs());
    const std::string exclusive = Xmlsec1Sign(Template(TransformXml(kExc), kExc), SignerArgs());
    const std::string comments = Xmlsec1Sign(
        Template(TransformXml(std::string(kC14n) + "#WithComments"), kC14n), SignerArgs());
    qtest::TempFolder folder;
    const fs::path hmacKey = folder.path() / "hmac.key";
    std::ofstream(hmacKey, std::ios::binary) << "hmac secret";
    const std::string hmac =
        Xmlsec1Sign(Template("", kC14n, "hmac-sha256", ""), "--hmackey " + hmacKey.string());
    const std::string unsignedInput = "XML:" + Replace(kDocument, "%SIGNATURE%", "");
    const std::string bySignX = SignX(unsignedInput);
    const std::string xades = SignX(unsignedInput, "XADES_ESLOG");
    ASSERT_FALSE(inclusive.empty() || exclusive.empty() || comments.empty() || hmac.empty() ||
                 bySignX.empty() || xades.empty());
    const std::string signature =
        inclusive.substr(inclusive.find("<Signature"),
                         inclusive.find("</Signature>") + 12 - inclusive.find("<Signature"));
    // An Id on the signature changes neither digest.
    const std::string withId = Replace(inclusive, "<Signature ", "<Signature Id=\"S1\" ");
    const fs::path file = folder.path() / "signed.xml";
    std::ofstream(file, std::ios::binary) << inclusive;
    std::string deep = "<a>";
    for (int i = 0; i < 1000; ++i) deep += "<d>";
    deep += signature;
    for (int i = 0; i < 1000; ++i) deep += "</d>";
    deep += "</a>";

    const std::vector<Case> cases = {
        {"Inclusive", inclusive, true, QVEX_RESULT_SUCCESS, ""},
        {"Exclusive", exclusive, true, QVEX_RESULT_SUCCESS, ""},
        {"CanonicalWithComments", comments, true, QVEX_RESULT_SUCCESS, ""},
        {"Hmac", hmac, true, QVEX_RESULT_SUCCESS, ""},
        {"BySignX", bySignX, true, QVEX_RESULT_SUCCESS, ""},
        {"ByItsId", withId, true, QVEX_RESULT_SUCCESS, "S1"},
        {"OtherId", withId, true, QVEX_RESULT_NO_SIGNATURE, "Other"},
        {"AlteredOutside", Replace(inclusive, "\xc5\xbdlica", "Vilica"), true,
         QVEX_RESULT_SIGNATURE_INVALID, ""},
        {"AlteredComment", Replace(inclusive, "<!-- inside -->", "<!-- changed -->"), true,
         QVEX_RESULT_SUCCESS, ""},
        {"AlteredInheritedNamespace", Replace(inclusive, "xmlns:x=\"urn:x\"", "xmlns:x=\"urn:y\""),
         true, QVEX_RESULT_SIGNATURE_INVALID, ""},
        {"AlteredDigestValue", Replace(inclusive, "<DigestValue>", "<DigestValue>AAAA"), true,
         QVEX_RESULT_SIGNATURE_INVALID, ""},
        {"WrongKey", Xmlsec1Sign(Template("", kC14n), SignerArgs("acme")), true,
         QVEX_RESULT_SIGNATURE_INVALID, ""},
        {"TwoSignatures", Replace(inclusive, "</inv:Invoice>", signature + "</inv:Invoice>"), false,
         QVEX_RESULT_SIGNATURE_INVALID, ""},
        {"XAdES", xades, false, QVEX_RESULT_SUCCESS, ""},
        {"DocumentType",
         "<!DOCTYPE inv:Invoice [<!ENTITY e 'x'>]>" + inclusive.substr(inclusive.find("<inv:")),
         false, QVEX_RESULT_SUCCESS, ""},
        {"TooDeep", deep, false, QVEX_RESULT_PARSE_ERROR, ""},
        {"Truncated", inclusive.substr(0, inclusive.size() - 20), false, QVEX_RESULT_PARSE_ERROR,
         ""},
        {"File", "", true, QVEX_RESULT_SUCCESS, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = c.name == "File" ? file.string() : "XML:" + c.xml;
        EXPECT_EQ(Streams(c.name == "File" ? inclusive : c.xml), c.streams);
        const Outcome dom = Verify(input, false, c.sigId);
        const Outcome streamed = Verify(input, true, c.sigId);
        EXPECT_EQ(dom.result.error, c.error) << dom.result.errorMessage;
        EXPECT_EQ(streamed.result.error, dom.result.error);
        EXPECT_STREQ(streamed.result.errorMessage, dom.result.errorMessage);
        EXPECT_EQ(streamed.result.infoCount, dom.result.infoCount);
        EXPECT_EQ(
            std::memcmp(streamed.result.certInfo, dom.result.certInfo, sizeof dom.result.certInfo),
            0);
        EXPECT_EQ(std::memcmp(streamed.result.tsInfo, dom.result.tsInfo, sizeof dom.result.tsInfo),
                  0);
        EXPECT_EQ(std::memcmp(streamed.result.referenceURIs, dom.result.referenceURIs,
                              sizeof dom.result.referenceURIs),
                  0);
        EXPECT_EQ(streamed.log, dom.log);
        EXPECT_NE(dom.log.find("verifyX: Parsing the input file"), std::string::npos);
    }
}

// signX signs a UTF-8 document as a whole without a DOM of it: the input's bytes with the
// signature before the document element's end tag. Every document, signed that way or
// through the DOM, verifies with verifyX through the DOM and with xmlsec1.
TEST_F(StreamedVerify, SignedDocumentsVerifyEverywhere) {
    ASSERT_TRUE(sigtest::HaveXmlsec1());
    qtest::TempFolder folder;
    const fs::path file = folder.path() / "input.xml";
    std::ofstream(file, std::ios::binary) << "<doc>\n  <a>\xc5\xbe</a>\n</doc>\n";
    struct SignCase {
        const char* name;
        std::string input;
        bool streams;       // whether signX takes the streaming way
        std::string holds;  // in the output
    };
    std::string lookalikes;
    for (int i = 0; i < 20; ++i) lookalikes += "</doc><?x?>";
    const SignCase cases[] = {
        {"Plain", "XML:<doc><a>1</a></doc>", true, "<doc><a>1</a><ds:Signature"},
        {"File", file.string(), true, "<doc>\n  <a>\xc5\xbe</a>\n<ds:Signature"},
        // The input's declaration, quotes and tail stay as they are; a comment after the
        // document element may hold what looks like its end tag.
        {"DeclarationAndTail",
         "XML:<?xml version='1.0' encoding='utf-8'?>\n<!-- h --><p:doc xmlns:p='urn:p' "
         "xml:lang='sl'><?pi x?><p:a x='1'>t<!-- c --></p:a>\n</p:doc>\n<!-- </p:doc> -->\n<?z?>",
         true,
         "<?xml version='1.0' encoding='utf-8'?>\n<!-- h --><p:doc xmlns:p='urn:p' xml:lang='sl'>"},
        // Through the DOM: another encoding, a document type, an empty-element tag, a tail
        // with too many look-alikes of the end tag to search.
        {"Latin1", "XML:<?xml version='1.0' encoding='ISO-8859-1'?><doc>\xe9</doc>", false,
         "encoding=\"ISO-8859-1\""},
        {"DocumentType", "XML:<!DOCTYPE doc [<!ELEMENT doc ANY>]><doc>x</doc>", false,
         "<!DOCTYPE doc"},
        {"EmptyElement", "XML:<doc a='1'/>", false, "<doc a=\"1\"><ds:Signature"},
        {"Lookalikes", "XML:<doc>x</doc><!--" + lookalikes + "-->", false, "<doc>x<ds:Signature"},
    };
    for (const SignCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string signedXml = SignX(c.input);
        EXPECT_NE(signedXml.find(c.holds), std::string::npos) << signedXml;
        // The DOM way writes its own declaration.
        EXPECT_EQ(signedXml.find("standalone=\"no\"") == std::string::npos, c.streams);
        const Outcome ours = Verify("XML:" + signedXml, false);
        EXPECT_EQ(ours.result.error, QVEX_RESULT_SUCCESS) << ours.result.errorMessage;
        EXPECT_EQ(ours.result.infoCount, 1);
        const sigtest::Run xmlsec1 = sigtest::Xmlsec1Verify(signedXml, sigtest::TrustArgs());
        EXPECT_EQ(xmlsec1.status, 0) << xmlsec1.output;
    }
}

}  // namespace
