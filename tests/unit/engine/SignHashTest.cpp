// Signing by hash in the engine: every result code with the log line that explains it (HMAC
// signer, request signers of the test authority, trusted-requesters in the key store), and
// keys that cannot produce a signature value.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGSignature.hpp>

#include "crypto/CertFixture.h"
#include "crypto/mac/CertificateMac.h"
#include "engine/QvexCode.h"
#include "engine/Sign.h"
#include "engine/SignHash.h"
#include "engine/XmlTestUtil.h"
#include "support/OpenSslHandles.h"
#include "support/ScopedEnv.h"
#include "xmlsec/MacKeyRSA.h"

namespace {

using std::string;

// Password of the HMAC key that signs the output and verifies it below.
const char kSecret[] = "hash-secret";
// Issuer subject that the trusted-requesters lines give for the request signers.
const char kIntermediate[] = "CN=Quorvex Test Intermediate,O=Quorvex Test,C=SI";

// Base64 of the RSA PKCS#1 v1.5 SHA-1 signature over `data` with the authority's NAME.key.
string RequestSignature(const string& name, const string& data) {
    const qtest::Bytes pem = qtest::Pki(name + ".key");
    OpenSsl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    OpenSsl::EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    OpenSsl::EvpMdCtxPtr ctx(EVP_MD_CTX_new());
    size_t length = 0;
    // An unreadable key or a failed setup gives an empty string, which the test rejects with
    // ASSERT_FALSE.
    if (!key || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        return {};
    // The first EVP_DigestSign call, with no output buffer, gave the maximum length. This one
    // writes the signature and sets the real length, which the resize keeps.
    Crypto::ByteBuffer signature(length);
    EVP_DigestSign(ctx.get(), signature.data(), &length,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    signature.resize(length);
    string text;
    Crypto::Certificate::ByteBufferToBase64(signature, text);
    return text;
}

string CertificateText(const string& name) {
    string text;
    // Base64 of the DER form of the authority's NAME certificate.
    Crypto::Certificate::ByteBufferToBase64(qtest::Pki(name + ".der"), text);
    return text;
}

class SignByHashTest : public qtest::CertTest {
protected:
    void SetUp() override {
        CertTest::SetUp();
        // Stops when the base setup has already failed, so nothing is put into a store that was
        // never made.
        if (HasFatalFailure()) return;
        // The root goes under root, the intermediate under other and both CRLs under crls, so
        // chains and revocation can be checked.
        Put("root", "root.crt");
        Put("other", "intermediate.crt");
        Put("crls", "intermediate.crl");
        Put("crls", "root.crl");
        // The key store points at the fixture's folder and system roots are set to 0, so only
        // these certificates count.
        env_ = std::make_unique<qtest::ScopedEnv>(qtest::ScopedEnv::Values{
            {"QUORVEX_KEYSTORE", Dir().string()}, {"QUORVEX_SYSTEM_ROOTS", "0"}});
    }
    void TearDown() override {
        // The environment is restored before the base TearDown runs.
        env_.reset();
        CertTest::TearDown();
    }

    // Writes the file at the top of the key store folder; the loop removes it before each case.
    void Trust(const string& lines) { Write("", "trusted-requesters", qtest::ToBytes(lines)); }

    std::unique_ptr<qtest::ScopedEnv> env_;
};

struct Case {
    const char* name;
    const char* trusted;      // the trusted-requesters file; null: none
    const char* requester;    // whose key signs the request
    const char* certificate;  // whose certificate comes with it
    string uriId;             // the reference list
    string signedText;        // what the request signature covers
    int code;
    const char* logLine;
};

TEST_F(SignByHashTest, EveryCodeWithItsLogLine) {
    // The file has a comment, a blank line, a CRLF ending and a tab between subject and issuer.
    // Second User is listed under another issuer, and the expired and revoked signers are listed
    // so that they reach the validity checks.
    const string trusted =
        string("# deployment\n\nCN=Quorvex Request Signer,O=Quorvex Test,C=SI\t") + kIntermediate +
        "\r\n" + "CN=Quorvex Second User,O=Quorvex Test,C=SI\tCN=Some Other CA\n" +
        "CN=Quorvex Expired,O=Quorvex Test,C=SI\t" + kIntermediate + "\n" +
        "CN=Quorvex Revoked,O=Quorvex Test,C=SI\t" + kIntermediate + "\n";
    // Items are split by ';' and their fields by ','. The middle field of doc2, ##urn:x, appears
    // as the reference's Type, and the last field is the digest value.
    const string list = "doc1,AAAA;doc2,##urn:x,BBBB";
    // In "final ; added" only the reference list gets the trailing ';', so the request signature
    // covers other text and fails. In "another key" the signature comes from signer while the
    // certificate is request-signer's.
    const Case cases[] = {
        {"signed", trusted.c_str(), "request-signer", "request-signer", list, list, 1,
         "signX: Replacing signature for signByHash"},
        {"no file", nullptr, "request-signer", "request-signer", list, list, -66,
         "CheckDataSignature: No trusted request signers (no trusted-requesters file)"},
        {"not listed", trusted.c_str(), "signer", "signer", list, list, -66,
         "CheckDataSignature: The request signer is not a trusted request signer"},
        {"other issuer", trusted.c_str(), "user2", "user2", list, list, -67,
         "CheckDataSignature: The request signer's issuer differs from the trusted one"},
        {"expired", trusted.c_str(), "expired", "expired", list, list, -68,
         "CheckDataSignature: Time Validity Error"},
        {"revoked", trusted.c_str(), "revoked", "revoked", list, list, -68,
         "CheckDataSignature: Chain Validity Error"},
        {"final ; added", trusted.c_str(), "request-signer", "request-signer", list + ";", list,
         -62, "CheckDataSignature: The request signature does not verify"},
        {"another key", trusted.c_str(), "signer", "request-signer", list, list, -62,
         "CheckDataSignature: The request signature does not verify"},
        {"no comma", trusted.c_str(), "request-signer", "request-signer", "doc1", "doc1", -63,
         "SignHash: A malformed reference item"},
        {"not Base64", trusted.c_str(), "request-signer", "request-signer", "doc1,AA#A",
         "doc1,AA#A", -63, "SignHash: A malformed reference item"},
        {"empty item inside", trusted.c_str(), "request-signer", "request-signer",
         "doc1,AAAA;;doc2,BBBB", "doc1,AAAA;;doc2,BBBB", -63,
         "SignHash: An empty item before further references"},
        {"URI that is no UTF-8", trusted.c_str(), "request-signer", "request-signer",
         "doc\xff,AAAA", "doc\xff,AAAA", -69, "SignHash: Exception while creating the references"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file each round keeps an earlier case's file away from the "no file" case.
        std::filesystem::remove(Dir() / "trusted-requesters");
        if (c.trusted) Trust(c.trusted);
        // Clearing the log ties the expected line to this case.
        ClearLog();
        const string signature = RequestSignature(c.requester, c.signedText);
        const string certificate = CertificateText(c.certificate);
        ASSERT_FALSE(signature.empty());
        _QUORVEX_PROP prop{};
        // The request signature goes in cXMLFiles, the certificate in cReferences and the
        // reference list in cURIId.
        prop.cXMLFiles = signature.c_str();
        prop.cReferences = certificate.c_str();
        prop.cURIId = c.uriId.c_str();
        prop.cXmlNodePaths = "";
        prop.cSigId = "";
        prop.cCAs = "";
        prop.cSignatureType = "";
        prop.cHmacPassword = kSecret;
        prop.outputType = QVEX_OPTION_DETACHED | QVEX_OPTION_SIGN_HASH | QVEX_OPTION_SHA512;
        _QUORVEX_RESULT result = signX(prop, "Id");
        // The output is copied by its length, then freed through FreeStringX.
        const string xml = result.cXML ? string(result.cXML, result.xmlLength) : string();
        FreeStringX(result.cXML);
        EXPECT_EQ(result.error, c.code) << result.errorMessage;
        // Output and message exclude each other: there is a document only on success and a message
        // only on failure.
        EXPECT_EQ(xml.empty(), c.code != 1);
        EXPECT_EQ(string(result.errorMessage).empty(), c.code == 1) << result.errorMessage;
        EXPECT_NE(Log().find(c.logLine), string::npos) << Log();
        if (c.code != 1) continue;
        // The value covers the SignedInfo as written: SHA-512 asked, HMAC-SHA1 named and made.
        EXPECT_NE(xml.find("xmldsig#hmac-sha1"), string::npos) << xml;
        EXPECT_NE(xml.find("<ds:DigestValue>BBBB</ds:DigestValue>"), string::npos) << xml;
        EXPECT_NE(xml.find("Type=\"urn:x\""), string::npos) << xml;
        etest::Parsed parsed("XML:" + xml);
        ASSERT_TRUE(parsed.ok);
        etest::Signature check(parsed.doc(), etest::FindSignatureElement(parsed.doc()));
        check->load();
        check->setSigningKey(etest::HmacKey(kSecret));
        // verifySignatureOnly checks the value over SignedInfo without fetching doc1 or doc2,
        // whose digest values came from the request.
        EXPECT_TRUE(check->verifySignatureOnly());
    }
}

// A key that cannot sign leaves the document as it was and says so.
TEST_F(SignByHashTest, KeysThatCannotSignGiveNoValue) {
    etest::Parsed parsed("XML:<ROOT/>");
    ASSERT_TRUE(parsed.ok);
    etest::Signature signature;
    signature->setDSIGNSPrefix(etest::Xml("ds").c_str());
    // The signature names RSA-SHA1 and has one reference; SignOnlySignedInfo is later given only
    // its SignedInfo to sign.
    xercesc::DOMElement* element =
        signature->createBlankSignature(parsed.doc(), DSIGConstants::s_unicodeStrURIEXC_C14N_NOC,
                                        DSIGConstants::s_unicodeStrURIRSA_SHA1);
    parsed.root()->appendChild(element);
    signature->createReference(etest::Xml("doc1").c_str(), DSIGConstants::s_unicodeStrURISHA1);
    auto* signedInfo = static_cast<xercesc::DOMElement*>(
        element->getElementsByTagName(etest::Xml("ds:SignedInfo").c_str())->item(0));

    // A certificate read from DER carries no private key. MacKeyRSA is given its pointer, so the
    // owner stays alive for as long as the key is used.
    std::unique_ptr<Crypto::CertificateMac> publicOnly = FromDer("signer");
    const MacKeyRSA withoutPrivateKey(publicOnly.get());
    // A default MacKeyRSA has no certificate at all.
    const MacKeyRSA noKey;
    for (const XSECCryptoKey* key : {static_cast<const XSECCryptoKey*>(&withoutPrivateKey),
                                     static_cast<const XSECCryptoKey*>(&noKey)}) {
        EXPECT_FALSE(SignOnlySignedInfo(signature.get(), element, signedInfo, key, false));
        // A failed attempt leaves the placeholder value in place, so the same signature can still
        // be signed below.
        EXPECT_NE(etest::Serialise(element).find("SignatureValue>Not yet signed<"), string::npos)
            << etest::Serialise(element);
    }
    std::unique_ptr<Crypto::CertificateMac> identity = Identity("signer");
    const MacKeyRSA privateKey(identity.get());
    // The identity carries the private key, so this attempt writes a value and the placeholder is
    // gone.
    EXPECT_TRUE(SignOnlySignedInfo(signature.get(), element, signedInfo, &privateKey, false))
        << Log();
    EXPECT_EQ(etest::Serialise(element).find("Not yet signed"), string::npos);
}

}  // namespace
