// signX with HMAC keys (no key store needed): what the log holds, and the library verifying
// what signX produced.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/XSECCryptoKeyHMAC.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/framework/XSECProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "engine/LogCapture.h"
#include "engine/QvexCode.h"
#include "engine/Sign.h"
#include "xmlsec/XmlText.h"

namespace {

// Drives signX with an HMAC password set in a property block built by Prop, then checks the result
// from two sides. The first test runs four cases through one loop. Each case gets a fresh log
// capture and is checked on its result code, whether output XML is present, and the captured log
// text. The second test signs once and copies the output before freeing it, then parses and
// verifies that copy twice with the XML security library, once per key.
const char kPassword[] = "Unlikely-Secret-7731";
const char kDocument[] = "XML:<invoice><item>1</item><item>2</item></invoice>";

// Only the fields signX reads here are set; {} zero-initialises the rest. Every call shares the
// same password, "X;" node path and "Id" attribute name.
_QUORVEX_PROP Prop(int32_t outputType, const char* inputs, const char* signatureType = "") {
    _QUORVEX_PROP prop{};
    prop.cXMLFiles = inputs;
    prop.cXmlNodePaths = "X;";
    prop.cReferences = "";
    prop.outputType = outputType;
    prop.cURIId = "";
    prop.cSigId = "";
    prop.cHmacPassword = kPassword;
    prop.cCAs = "";
    prop.cIdAttributeName = "Id";
    prop.cSignatureType = signatureType;
    return prop;
}

// expectedCode 1 is success, so only then is cXML expected non-null; expectedLine is a substring
// searched for in the captured log.
struct LogCase {
    const char* name;
    int32_t outputType;
    const char* inputs;
    const char* signatureType;
    int expectedCode;
    const char* expectedLine;
};

TEST(SignTest, LogsEachOutcomeButNeverThePassword) {
    const LogCase cases[] = {
        {"enveloped", QVEX_OPTION_ENVELOPED, kDocument, "", 1,
         "signX: signX - returning populated result, code 1"},
        {"enveloping", QVEX_OPTION_ENVELOPING | QVEX_OPTION_SHA512, kDocument, "", 1,
         "signX: Creating HMAC signing object"},
        {"eSlog refused", QVEX_OPTION_ENVELOPED, kDocument, "XADES_ESLOG", -46, "HMAC password"},
        {"malformed input", QVEX_OPTION_ENVELOPED, "XML:<invoice>", "", -7, "signX: "},
    };
    for (const LogCase& c : cases) {
        // A new capture per case, so each case's log checks see only that case's lines.
        LogCapture log;
        _QUORVEX_RESULT result = signX(Prop(c.outputType, c.inputs, c.signatureType), "Id");
        EXPECT_EQ(result.error, c.expectedCode) << c.name << ": " << result.errorMessage;
        EXPECT_EQ(result.cXML != nullptr, c.expectedCode == 1) << c.name;
        EXPECT_EQ(result.infoCount, 0) << c.name;
        // Called for every case, including those whose cXML is expected to be null.
        FreeStringX(result.cXML);
        const std::string text = log.Text();
        EXPECT_NE(text.find("signX: Entering function"), std::string::npos) << c.name;
        EXPECT_NE(text.find(c.expectedLine), std::string::npos) << c.name << "\n" << text;
        // The password must be absent from the log in every case, including the refused eSlog case
        // whose expected line mentions the HMAC password.
        EXPECT_EQ(text.find(kPassword), std::string::npos) << c.name;
    }
}

// sign -> serialise -> parse -> verify with the library and the same key; a changed
// password does not verify.
TEST(SignTest, HmacSignatureVerifiesWithItsKeyOnly) {
    _QUORVEX_RESULT result =
        signX(Prop(QVEX_OPTION_ENVELOPED | QVEX_OPTION_SHA256, kDocument), "Id");
    ASSERT_EQ(result.error, 1) << result.errorMessage;
    // xmlLength bounds the copy so the result buffer can be freed at once; both rounds parse this
    // copy.
    const std::string xml(result.cXML, static_cast<size_t>(result.xmlLength));
    FreeStringX(result.cXML);

    // Compared by pointer below, so only the kPassword pointer itself counts as the right key.
    for (const char* key : {kPassword, "another password"}) {
        xercesc::XercesDOMParser parser;
        parser.setDoNamespaces(true);
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                          "signed");
        parser.parse(source);
        xercesc::DOMDocument* doc = parser.getDocument();
        ASSERT_NE(doc, nullptr);
        XSECProvider provider;
        DSIGSignature* signature = provider.newSignatureFromDOM(doc);
        signature->load();
        // The new key stays owned by unique_ptr until release hands it to setSigningKey.
        std::unique_ptr<XSECCryptoKeyHMAC> hmac(XSECPlatformUtils::g_cryptoProvider->keyHMAC());
        hmac->setKey(reinterpret_cast<unsigned char*>(const_cast<char*>(key)),
                     static_cast<unsigned int>(std::strlen(key)));
        signature->setSigningKey(hmac.release());
        EXPECT_EQ(signature->verify(), key == kPassword) << key;
        // Released before the parser, which owns doc, leaves scope at the end of the round.
        provider.releaseSignature(signature);
    }
}

}  // namespace
