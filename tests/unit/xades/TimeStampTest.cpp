// XAdES-T signature timestamps checked against the signature value: tokens that the test
// authority's TSA signs over the SHA-1 of the canonical SignatureValue, and variants that
// each break one thing the check must notice.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGKeyInfoX509.hpp>
#include <xsec/dsig/DSIGObject.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyRSA.hpp>
#include <xsec/framework/XSECProvider.hpp>

#include "crypto/mac/CertificateMac.h"
#include "engine/SignatureFixture.h"
#include "engine/Verify.h"
#include "engine/XmlTestUtil.h"
#include "platform/KeyStoreFixture.h"
#include "support/OpenSslHandles.h"
#include "xades/Env.h"
#include "xades/Exception.h"
#include "xades/Signature.h"
#include "xades/TSInfo.h"

namespace {

using std::string;
using xercesc::DOMElement;

// Namespace URIs used to build the documents and tokens; kTsNs is the namespace of TimeStampInfo
// and its children.
constexpr char kDsigNs[] = "http://www.w3.org/2000/09/xmldsig#";
constexpr char kTsNs[] = "http://www.entrust.com/schemas/timestamp-protocol-20020207";
// kSha1Uri is the DigestMethod of a valid token; kSha256Uri serves only the Sha256DigestInstead
// case.
constexpr char kSha1Uri[] = "http://www.w3.org/2000/09/xmldsig#sha1";
constexpr char kSha256Uri[] = "http://www.w3.org/2001/04/xmlenc#sha256";
// The outer SignatureValue text in Document(), and therefore the input to GoodDigest.
constexpr char kSignatureValueText[] = "c2lnbmF0dXJl";

// What the canonicaliser must make of the SignatureValue of Document(): the element with
// the in-scope XML-DSig declaration only (the XAdES one is declared further down).
string CanonicalSignatureValue(const string& value) {
    // The expected digest must match byte for byte, so this string has to be exactly what the
    // canonicaliser emits.
    return string("<ds:SignatureValue xmlns:ds=\"") + kDsigNs + "\">" + value +
           "</ds:SignatureValue>";
}

// Hashes the bytes with `md` and Base64-encodes the result, the form a DigestValue takes.
string DigestBase64(const string& data, const EVP_MD* md) {
    return sigtest::Base64(qtest::Digest(md, data));
}

// The digest a valid token must carry over Document(); TokenRecipe uses it by default.
string GoodDigest() {
    return DigestBase64(CanonicalSignatureValue(kSignatureValueText), EVP_sha1());
}

// Replaces only the first occurrence; a missing `from` fails the test and returns the text
// unchanged.
string Replace(string text, const string& from, const string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, string::npos) << from;
    if (at != string::npos) text.replace(at, from.size(), to);
    return text;
}

// How the TSA makes a token; each field changes one thing of the valid one.
struct TokenRecipe {
    // With every default kept, the recipe yields the valid token; each broken case changes a
    // single field.
    string digestText = GoodDigest();
    string digestAlg = kSha1Uri;
    // The Object's content; "" makes the regular TimeStampInfo.
    string objectContent;
    // Without the Object there is also no "#TSI" reference, whatever referenceObject says.
    bool withObject = true;
    // When false, the token's signature does not cover the TimeStampInfo.
    bool referenceObject = true;
    // When false, the KeyInfo and its certificate are not covered by the token's signature.
    bool referenceKeyInfo = true;
    // When false, the KeyInfo holds only a key name and no certificate.
    bool certificateInKeyInfo = true;
    string signingKey = "tsa";  // file stem in the test authority
    string extraReference;      // a further reference URI, "" for none
};

// Policy, serial number, creation time and nonce are fixed; only the digest algorithm and value
// vary, and the tests compare the reported fields against these literals.
string TimeStampInfoXml(const TokenRecipe& recipe) {
    return string("<ts:TimeStampInfo xmlns:ts=\"") + kTsNs + "\" xmlns:ds=\"" + kDsigNs +
           "\"><ts:Policy id=\"1.2.3.4\"/><ts:Digest><ds:DigestMethod Algorithm=\"" +
           recipe.digestAlg + "\"/><ds:DigestValue>" + recipe.digestText +
           "</ds:DigestValue></ts:Digest><ts:SerialNumber>4711</ts:SerialNumber>"
           "<ts:CreationTime>2011-03-04T10:20:30Z</ts:CreationTime><ts:Nonce>123456</ts:Nonce>"
           "</ts:TimeStampInfo>";
}

// Loads "<stem>.key" from the test authority as PEM; a parse failure gives a null handle, and the
// BIO is freed either way.
OpenSsl::EvpPkeyPtr ReadKey(const string& stem) {
    const qtest::Bytes pem = qtest::Pki(stem + ".key");
    // BIO_new_mem_buf takes an int length, hence the cast.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return OpenSsl::EvpPkeyPtr(key);
}

// An enveloping token signed by the library with the key `recipe.signingKey`: references to
// the Object "TSI" and the KeyInfo "KI", the TSA certificate in the KeyInfo.
string MakeToken(const TokenRecipe& recipe) {
    const string content =
        recipe.objectContent.empty() ? TimeStampInfoXml(recipe) : recipe.objectContent;
    // Wrapping the content in Holder makes it a DOM node of this document that can later be moved
    // into the Object.
    etest::Parsed parsed("XML:<Holder>" + content + "</Holder>");
    EXPECT_TRUE(parsed.ok);
    xercesc::DOMDocument* doc = parsed.doc();
    etest::Signature signature;
    // The ds prefix makes the serialised token use "<ds:SignatureValue>", which the post-signing
    // edits search for.
    signature->setDSIGNSPrefix(u"ds");
    // Canonical XML without comments for SignedInfo, RSA-SHA1 for the signature.
    DOMElement* element = signature->createBlankSignature(
        doc, DSIGConstants::s_unicodeStrURIC14N_NOC, DSIGConstants::s_unicodeStrURIRSA_SHA1);
    element->setAttribute(u"Id", u"TimeStampToken");
    DOMElement* holder = parsed.root();
    // The TimeStampInfo (or other content) is taken before Holder is swapped out of the document.
    xercesc::DOMNode* info = holder->getFirstChild();
    // The signature becomes the document element; Holder is detached, but `info` stays reachable
    // for the Object.
    doc->replaceChild(element, holder);

    // "#TSI" is referenced only when an Object with that Id will exist.
    if (recipe.withObject && recipe.referenceObject) {
        signature->createReference(u"#TSI", DSIGConstants::s_unicodeStrURISHA1);
    }
    if (recipe.referenceKeyInfo) {
        signature->createReference(u"#KI", DSIGConstants::s_unicodeStrURISHA1);
    }
    // Converted to XMLCh because createReference takes the library's string type.
    if (!recipe.extraReference.empty()) {
        signature->createReference(etest::Xml(recipe.extraReference).c_str(),
                                   DSIGConstants::s_unicodeStrURISHA1);
    }
    if (recipe.certificateInKeyInfo) {
        const sigtest::CertFacts tsa = sigtest::Facts("tsa");
        signature->appendX509Data()->appendX509Certificate(etest::Xml(tsa.derBase64).c_str());
    } else {
        signature->appendKeyName(u"Quorvex Test TSA");
    }
    if (recipe.withObject) {
        DSIGObject* object = signature->appendObject();
        object->setId(u"TSI");
        // getElement returns a const pointer, so it is cast to append the moved content.
        const_cast<DOMElement*>(object->getElement())->appendChild(info);
    }
    // The Id is set before signing so that the "#KI" reference resolves; KeyInfoWithoutId removes
    // it only afterwards.
    sigtest::FindDsig(doc, "KeyInfo")->setAttribute(u"Id", u"KI");

    OpenSsl::EvpPkeyPtr key = ReadKey(recipe.signingKey);
    EXPECT_NE(key, nullptr);
    // Registering Id lets the "#TSI" and "#KI" references resolve by attribute during sign().
    signature->registerIdAttributeName(u"Id");
    signature->setIdByAttributeName(true);
    signature->setSigningKey(new OpenSSLCryptoKeyRSA(key.get()));
    signature->sign();
    return etest::Serialise(element);
}

// Wraps a token in a SignatureTimeStamp with the HashDataInfo first and the XMLTimeStamp right
// after it.
string SignatureTimeStamp(const string& token) {
    return "<xds:SignatureTimeStamp><xds:HashDataInfo uri=\"#SV\"/><xds:XMLTimeStamp>" + token +
           "</xds:XMLTimeStamp></xds:SignatureTimeStamp>";
}

// A signature "S1" whose unsigned signature properties are `properties`.
string Document(const string& properties) {
    // ds is declared on the root and xds only on QualifyingProperties, so the SignatureValue has
    // just the ds declaration in scope, as CanonicalSignatureValue assumes.
    return string("<ds:Signature xmlns:ds=\"") + kDsigNs +
           "\" Id=\"S1\"><ds:SignedInfo/><ds:SignatureValue>" + kSignatureValueText +
           "</ds:SignatureValue><ds:Object><xds:QualifyingProperties "
           "xmlns:xds=\"http://uri.etsi.org/01903/v1.1.1#\" Target=\"#S1\">"
           "<xds:UnsignedProperties><xds:UnsignedSignatureProperties>" +
           properties +
           "</xds:UnsignedSignatureProperties></xds:UnsignedProperties>"
           "</xds:QualifyingProperties></ds:Object></ds:Signature>";
}

// The outcome of Verify over a document.
struct Checked {
    // Verify's return value; it stays false when Verify throws.
    bool verified = false;
    // 0 when Verify throws nothing.
    int raised = 0;  // code of an XAdES::Exception out of Verify
    // Copies of every entry Verify added to the list, in list order.
    std::vector<XAdES::TSInfo> entries;
    // Whether the first token (the second ds:Signature in document order) ended up in the
    // environment's stack.
    bool tokenInStack = false;
};

// Parses the document, runs Verify, then gathers the entries and the stack state for the
// assertions.
Checked Check(const string& document) {
    Checked out;
    etest::Parsed parsed("XML:" + document);
    EXPECT_TRUE(parsed.ok) << document;
    // A document that fails to parse returns the default Checked, with nothing verified and no
    // entries.
    if (!parsed.ok) return out;
    XAdES::Env env;
    env.SetDocument(parsed.doc());
    XAdES::Signature signature(env, parsed.root());
    XAdES::TSInfoList list;
    try {
        // Verify fills `list` even when it returns false; a throw is recorded by code, and the
        // list is still read below.
        out.verified = signature.Verify(list);
    } catch (const XAdES::Exception& e) {
        out.raised = e.Code();
    }
    // Get hands out the next entry and null once all are taken, so this loop drains the list.
    for (const XAdES::TSInfo* info = list.Get(); info != nullptr; info = list.Get()) {
        out.entries.push_back(*info);
    }
    // Document order puts the outer signature first and the first token second.
    xercesc::DOMNodeList* signatures =
        parsed.doc()->getElementsByTagNameNS(DSIGConstants::s_unicodeStrURIDSIG, u"Signature");
    out.tokenInStack = signatures->getLength() > 1 &&
                       env.IsElementInStack(static_cast<DOMElement*>(signatures->item(1)));
    return out;
}

class XAdESTimeStamp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Certificates come from the token only: no user store may supply or shadow them.
        keyStore_ = new qtest::TempFolder();
        // Points the key store at an empty temporary folder and turns off the system roots, with
        // overwrite set to 1.
        setenv("QUORVEX_KEYSTORE", keyStore_->path().c_str(), 1);
        setenv("QUORVEX_SYSTEM_ROOTS", "0", 1);
        // Signing is done once, and the result is shared by every test of the suite and of the
        // suites derived from it.
        validToken_ = new string(MakeToken(TokenRecipe()));
    }
    // Frees what SetUpTestSuite made and clears the key-store variable.
    static void TearDownTestSuite() {
        delete validToken_;
        delete keyStore_;
        unsetenv("QUORVEX_KEYSTORE");
    }
    static qtest::TempFolder* keyStore_;
    static string* validToken_;
};
qtest::TempFolder* XAdESTimeStamp::keyStore_ = nullptr;
string* XAdESTimeStamp::validToken_ = nullptr;

// A token over the right digest, with its certificate, is reported as a single entry with every
// TimeStampInfo field.
TEST_F(XAdESTimeStamp, ValidTokenHoldsAndReportsItsContent) {
    const Checked checked = Check(Document(SignatureTimeStamp(*validToken_)));
    ASSERT_EQ(checked.raised, 0);
    EXPECT_TRUE(checked.verified);
    ASSERT_EQ(checked.entries.size(), 1u);
    const XAdES::TSInfo& info = checked.entries[0];
    // Status 0 is the valid outcome; BrokenCase rows use the same field for their failure codes.
    EXPECT_EQ(info.status, 0);
    EXPECT_TRUE(info.digestMatches);
    EXPECT_EQ(info.signatureId, "S1");
    EXPECT_EQ(info.policy, "1.2.3.4");
    EXPECT_EQ(info.digest, GoodDigest());
    // The creation time is reported with a space in place of the "T" and " UTC" in place of the
    // trailing "Z".
    EXPECT_EQ(info.creationTime, "2011-03-04 10:20:30 UTC");
    EXPECT_EQ(info.serialNumber, "4711");
    EXPECT_EQ(info.nonce, "123456");
    ASSERT_NE(info.tsaCertificate, nullptr);
    // The certificate comes from the token's KeyInfo, since the key store is empty.
    EXPECT_NE(info.tsaCertificate->SubjectDN().find("Quorvex Test TSA"), string::npos);
    // The checked token is recorded in the stack, so later verification passes over it.
    EXPECT_TRUE(checked.tokenInStack);
}

// The second case has no QualifyingProperties; only LocateSignatureValue and CalculateDigest run
// here, not Verify.
TEST_F(XAdESTimeStamp, DigestIsOverTheCanonicalSignatureValueAndLeavesTheDocument) {
    // The prefixed signature declares the namespace on an ancestor; the unprefixed one as
    // default namespace, which an element canonicalised alone carries as well.
    const std::vector<std::pair<string, string>> cases = {
        {Document(SignatureTimeStamp(*validToken_)), CanonicalSignatureValue(kSignatureValueText)},
        {string("<Signature xmlns=\"") + kDsigNs + "\" Id=\"S1\"><SignatureValue>" +
             kSignatureValueText + "</SignatureValue></Signature>",
         string("<SignatureValue xmlns=\"") + kDsigNs + "\">" + kSignatureValueText +
             "</SignatureValue>"},
    };
    for (const auto& [document, canonical] : cases) {
        etest::Parsed parsed("XML:" + document);
        ASSERT_TRUE(parsed.ok);
        XAdES::Env env;
        env.SetDocument(parsed.doc());
        XAdES::Signature signature(env, parsed.root());
        signature.LocateSignatureValue();
        const std::vector<unsigned char> digest = signature.CalculateDigest();
        EXPECT_EQ(sigtest::Base64(qtest::Bytes(digest.begin(), digest.end())),
                  DigestBase64(canonical, EVP_sha1()))
            << canonical;
        // Canonicalisation adds no xmlns attribute to the element in the live document, so it
        // still has zero attributes.
        EXPECT_EQ(env.GetSignatureValue()->getAttributes()->getLength(), 0u);
    }
}

// A broken timestamp and the status its entry must carry.
struct BrokenCase {
    // Also the test name given to the instantiation below, so it must stay a valid identifier.
    const char* name;
    TokenRecipe recipe;
    // Applied to the token text after signing.
    string from, to;
    // The status the single entry must carry; 0 means the timestamp holds.
    int status;
    // When false, the case does not check policy, time, serial or nonce.
    bool keepsContent;  // policy, time, serial and nonce still reported
};

// Each case starts from a fresh TokenRecipe, so changes never pile up from one case to the next.
std::vector<BrokenCase> BrokenCases() {
    std::vector<BrokenCase> cases;
    TokenRecipe recipe;
    cases.push_back({"Valid", recipe, "", "", 0, true});

    recipe = TokenRecipe();
    // A well-formed SHA-1 digest, but over a different SignatureValue text, expects status 28.
    recipe.digestText = DigestBase64(CanonicalSignatureValue("b3RoZXI="), EVP_sha1());
    cases.push_back({"DigestOfAnotherSignatureValue", recipe, "", "", 28, true});

    recipe = TokenRecipe();
    // The same digest with a line break after its twelfth character is expected to mismatch as
    // well, so the comparison is of the exact text.
    recipe.digestText = GoodDigest().insert(12, "\n");
    cases.push_back({"DigestWithLineBreak", recipe, "", "", 28, true});

    recipe = TokenRecipe();
    // A correct SHA-256 digest with a matching algorithm URI still expects 28, so only a SHA-1
    // digest is accepted.
    recipe.digestAlg = kSha256Uri;
    recipe.digestText = DigestBase64(CanonicalSignatureValue(kSignatureValueText), EVP_sha256());
    cases.push_back({"Sha256DigestInstead", recipe, "", "", 28, true});

    // Prepending to the token's own SignatureValue after signing breaks its signature and expects
    // 25.
    cases.push_back({"TokenSignatureValueAltered", TokenRecipe(), "<ds:SignatureValue>",
                     "<ds:SignatureValue>AAAA", 25, true});
    // The serial changes after signing, so the signed content no longer matches; that is why the
    // serial number is checked only as non-empty below.
    cases.push_back({"TimeStampInfoAlteredAfterSigning", TokenRecipe(), "4711", "4712", 25, true});

    recipe = TokenRecipe();
    // The token is signed with another key while the KeyInfo still holds the TSA certificate.
    recipe.signingKey = "signer";
    cases.push_back({"SignedByAnotherKeyThanTheCertificate", recipe, "", "", 25, true});

    recipe = TokenRecipe();
    recipe.certificateInKeyInfo = false;
    // With only a key name, no certificate is available, since the key store is empty.
    cases.push_back({"NoCertificateInKeyInfo", recipe, "", "", 25, true});

    recipe = TokenRecipe();
    recipe.referenceKeyInfo = false;
    // With KeyInfo unreferenced the content is no longer expected to be reported.
    cases.push_back({"KeyInfoNotReferenced", recipe, "", "", 25, false});

    // Stripping the Id after signing leaves the "#KI" reference unresolved.
    cases.push_back({"KeyInfoWithoutId", TokenRecipe(), "Id=\"KI\"", "", 25, false});

    // Signed over a file the verifier could read as well: the check must not follow it.
    recipe = TokenRecipe();
    // A file URI to the TSA certificate on disk, covered by the token's signature.
    recipe.extraReference = "file://" + (qtest::PkiDir() / "tsa.crt").string();
    cases.push_back({"ReferenceOutsideTheToken", recipe, "", "", 25, false});

    recipe = TokenRecipe();
    recipe.referenceObject = false;
    // The Object exists but is not covered by the token's signature, which expects 27.
    cases.push_back({"ObjectNotReferenced", recipe, "", "", 27, false});

    recipe = TokenRecipe();
    recipe.withObject = false;
    // With neither an Object nor its reference, the status expected is 26.
    cases.push_back({"NoObject", recipe, "", "", 26, false});

    recipe = TokenRecipe();
    recipe.objectContent = string("<ts:Other xmlns:ts=\"") + kTsNs + "\"/>";
    // An Object holding some other element expects the same 26 as no Object at all.
    cases.push_back({"ObjectWithoutTimeStampInfo", recipe, "", "", 26, false});

    recipe = TokenRecipe();
    // Removing Policy from otherwise regular content expects 31.
    recipe.objectContent = Replace(TimeStampInfoXml(recipe), "<ts:Policy id=\"1.2.3.4\"/>", "");
    cases.push_back({"TimeStampInfoWithoutPolicy", recipe, "", "", 31, false});
    return cases;
}

// Lets gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class XAdESTimeStampBroken : public XAdESTimeStamp,
                             public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(XAdESTimeStampBroken, EntryCarriesTheStatus) {
    const BrokenCase& c = GetParam();
    string token = MakeToken(c.recipe);
    // An empty `from` means the token is used as signed.
    if (!c.from.empty()) token = Replace(token, c.from, c.to);
    const Checked checked = Check(Document(SignatureTimeStamp(token)));
    ASSERT_EQ(checked.raised, 0);
    ASSERT_EQ(checked.entries.size(), 1u);
    const XAdES::TSInfo& info = checked.entries[0];
    EXPECT_EQ(info.status, c.status);
    // Verify's result and digestMatches both follow the status: true only for 0.
    EXPECT_EQ(checked.verified, c.status == 0);
    EXPECT_EQ(info.digestMatches, c.status == 0);
    if (c.keepsContent) {
        EXPECT_EQ(info.signatureId, "S1");
        EXPECT_EQ(info.policy, "1.2.3.4");
        EXPECT_EQ(info.creationTime, "2011-03-04 10:20:30 UTC");
        // Only non-empty, since TimeStampInfoAlteredAfterSigning changes the serial.
        EXPECT_NE(info.serialNumber, "");
        EXPECT_EQ(info.nonce, "123456");
    }
    // The token is recorded even when its check fails.
    EXPECT_TRUE(checked.tokenInStack);
}

// Case names become the test names.
INSTANTIATE_TEST_SUITE_P(Tokens, XAdESTimeStampBroken, ::testing::ValuesIn(BrokenCases()),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                             return string(info.param.name);
                         });

// Structural faults of a SignatureTimeStamp after the first (the first is read with the
// qualifying properties, see FaultsBeforeTheTimeStampsAreRaised): its entry carries the
// code, its signature Id stays empty, and the valid one before it still holds.
struct StructureCase {
    const char* name;
    string from, to;
    int status;
};

void PrintTo(const StructureCase& c, std::ostream* out) { *out << c.name; }

class XAdESTimeStampStructure : public XAdESTimeStamp,
                                public ::testing::WithParamInterface<StructureCase> {};

// Two timestamps in a row: the first is left intact and only the second is edited.
TEST_P(XAdESTimeStampStructure, EntryCarriesTheCode) {
    const StructureCase& c = GetParam();
    const Checked checked =
        Check(Document(SignatureTimeStamp(*validToken_) +
                       Replace(SignatureTimeStamp(*validToken_), c.from, c.to)));
    ASSERT_EQ(checked.raised, 0);
    ASSERT_EQ(checked.entries.size(), 2u);
    EXPECT_EQ(checked.entries[0].status, 0);
    EXPECT_EQ(checked.entries[1].status, c.status);
    // A structural fault leaves the entry without the signature's Id.
    EXPECT_EQ(checked.entries[1].signatureId, "");
    EXPECT_FALSE(checked.verified);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, XAdESTimeStampStructure,
    ::testing::Values(StructureCase{"NoHashDataInfo", "<xds:HashDataInfo uri=\"#SV\"/>", "", 10},
                      StructureCase{"XMLTimeStampNotAfterHashDataInfo", "<xds:XMLTimeStamp>",
                                    "<xds:Other/><xds:XMLTimeStamp>", 12},
                      StructureCase{"TokenNotASignature", "<xds:XMLTimeStamp>",
                                    "<xds:XMLTimeStamp><xds:Other/>", 3}),
    [](const ::testing::TestParamInfo<StructureCase>& info) { return string(info.param.name); });

// The timestamps are separated by another unsigned property, and the second token's digest is over
// unrelated data.
TEST_F(XAdESTimeStamp, EveryTimeStampIsCheckedPastOtherProperties) {
    TokenRecipe other;
    other.digestText = DigestBase64("other", EVP_sha1());
    const Checked checked =
        Check(Document(SignatureTimeStamp(*validToken_) + "<xds:CompleteCertificateRefs/>" +
                       SignatureTimeStamp(MakeToken(other))));
    ASSERT_EQ(checked.raised, 0);
    ASSERT_EQ(checked.entries.size(), 2u);
    EXPECT_EQ(checked.entries[0].status, 0);
    // The second entry fails with 28 even though the first is valid, and Verify reports false.
    EXPECT_EQ(checked.entries[1].status, 28);
    EXPECT_FALSE(checked.verified);
}

// Faults found before any timestamp is checked are raised, and no entries are listed.
TEST_F(XAdESTimeStamp, FaultsBeforeTheTimeStampsAreRaised) {
    const string document = Document(SignatureTimeStamp(*validToken_));
    // The expected codes are 3 for a foreign Target, 8 without SignatureValue, 4 without
    // UnsignedProperties and 10 without the first HashDataInfo; 0 marks the renamed-properties
    // case.
    const std::vector<std::pair<string, int>> cases = {
        {Replace(document, "Target=\"#S1\"", "Target=\"#x\""), 3},
        {Replace(document, "<ds:SignatureValue>c2lnbmF0dXJl</ds:SignatureValue>", ""), 8},
        {Replace(Replace(document, "<xds:UnsignedProperties>", ""), "</xds:UnsignedProperties>",
                 ""),
         4},
        {Replace(document, "<xds:HashDataInfo uri=\"#SV\"/>", ""), 10},
        {Replace(document, "xds:QualifyingProperties xmlns", "xds:Elsewhere xmlns"), 0},
    };
    for (const auto& [text, code] : cases) {
        string input = text;
        // The closing tag is renamed too, to keep the document well-formed; this case then expects
        // 23.
        if (code == 0) input = Replace(input, "</xds:QualifyingProperties>", "</xds:Elsewhere>");
        const Checked checked = Check(input);
        EXPECT_EQ(checked.raised, code == 0 ? 23 : code) << input;
        // An exception raised before the timestamps leaves the list empty.
        EXPECT_TRUE(checked.entries.empty());
        EXPECT_FALSE(checked.verified);
    }
}

// An enveloping HMAC signature "S1" (key "secret") over its Object "Data", whose other
// Object holds qualifying properties with a placeholder where timestamps go; and its
// SignatureValue text.
struct HmacDocument {
    string text;
    string signatureValue;
};

HmacDocument MakeHmacDocument() {
    const string properties =
        "<xds:QualifyingProperties xmlns:xds=\"http://uri.etsi.org/01903/v1.1.1#\" "
        "Target=\"#S1\"><xds:UnsignedProperties><xds:UnsignedSignatureProperties>"
        "<xds:Placeholder/></xds:UnsignedSignatureProperties></xds:UnsignedProperties>"
        "</xds:QualifyingProperties>";
    // The properties are parsed inside Holder so the element can be moved into the signature's
    // second Object.
    etest::Parsed parsed("XML:<Holder>" + properties + "</Holder>");
    EXPECT_TRUE(parsed.ok);
    xercesc::DOMDocument* doc = parsed.doc();
    etest::Signature signature;
    signature->setDSIGNSPrefix(u"ds");
    DOMElement* element = signature->createBlankSignature(
        doc, DSIGConstants::s_unicodeStrURIC14N_NOC, DSIGConstants::s_unicodeStrURIHMAC_SHA1);
    element->setAttribute(u"Id", u"S1");
    DOMElement* holder = parsed.root();
    // Taken before Holder is replaced, as in MakeToken.
    xercesc::DOMNode* qualifying = holder->getFirstChild();
    doc->replaceChild(element, holder);
    // Only "#Data" is referenced, so the unsigned properties can be edited later without breaking
    // the HMAC.
    signature->createReference(u"#Data", DSIGConstants::s_unicodeStrURISHA1);
    DSIGObject* data = signature->appendObject();
    data->setId(u"Data");
    const_cast<DOMElement*>(data->getElement())->appendChild(doc->createTextNode(u"payload"));
    // The second Object has no Id and is covered by no reference.
    const_cast<DOMElement*>(signature->appendObject()->getElement())->appendChild(qualifying);
    signature->registerIdAttributeName(u"Id");
    signature->setIdByAttributeName(true);
    // The same key text is handed to verifyX as cHmacPassword.
    signature->setSigningKey(etest::HmacKey("secret"));
    signature->sign();
    // The SignatureValue text is returned so the token's digest can be computed over it.
    return {etest::Serialise(element),
            etest::Utf8(sigtest::FindDsig(doc, "SignatureValue")->getTextContent())};
}

// The verify operation's XAdES-T entry for a timestamp of the HMAC signature.
struct VerifyCase {
    const char* name;
    // When true, the digest is over a different SignatureValue text rather than the HMAC's.
    bool otherDigest;  // the token covers another signature value
    string from, to;   // applied to the token text after signing
    int error;         // of the result and of the entry
    // The third status character expected for the timestamp entry.
    char signatureStatus;
};

void PrintTo(const VerifyCase& c, std::ostream* out) { *out << c.name; }

class VerifyXAdEST : public XAdESTimeStamp, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyXAdEST, ReportsTheTimeStampEntry) {
    const VerifyCase& c = GetParam();
    // Each case builds its own HMAC document and token.
    const HmacDocument hmac = MakeHmacDocument();
    TokenRecipe recipe;
    // The digest is computed over the canonical form of the HMAC's actual SignatureValue unless
    // the case asks for another.
    recipe.digestText = DigestBase64(
        CanonicalSignatureValue(c.otherDigest ? "b3RoZXI=" : hmac.signatureValue), EVP_sha1());
    string token = MakeToken(recipe);
    if (!c.from.empty()) token = Replace(token, c.from, c.to);
    // Replacing the placeholder after signing is fine, because the HMAC covers only the Data
    // Object.
    const string document =
        "XML:" + Replace(hmac.text, "<xds:Placeholder/>", SignatureTimeStamp(token));

    // Zero-initialised so every option not set here keeps its empty value.
    _QUORVEX_PROP prop{};
    prop.cXMLFiles = document.c_str();
    prop.cHmacPassword = "secret";
    // "Id" names the attribute the references are resolved by.
    const _QUORVEX_RESULT result = verifyX(prop, "Id");

    // The HMAC signature, then its timestamp; the token itself is not verified again.
    ASSERT_EQ(result.infoCount, 2);
    // The HMAC signature itself holds in every case.
    EXPECT_EQ(result.certInfo[0].status[2], '1');
    EXPECT_EQ(result.error, c.error);
    const _QUORVEX_CERT_INFO& entry = result.certInfo[1];
    // The entry's error is compared only when the case expects a failure.
    if (c.error != QVEX_RESULT_SUCCESS) {
        EXPECT_EQ(entry.error, c.error);
    }
    EXPECT_EQ(entry.status[2], c.signatureStatus);
    EXPECT_NE(string(entry.subjectDN).find("Quorvex Test TSA"), string::npos);
    // The reported policy is the TimeStampInfo policy prefixed with "XAdES-T;".
    EXPECT_EQ(string(result.tsInfo[1].policy), "XAdES-T;1.2.3.4");
    EXPECT_EQ(string(result.tsInfo[1].digestAlg), "http://www.w3.org/2000/09/xmldsig#dsa-sha1");
    EXPECT_EQ(string(result.tsInfo[1].creationTime), "2011-03-04 10:20:30 UTC");
    EXPECT_EQ(string(result.tsInfo[1].nonce), "123456");
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, VerifyXAdEST,
    ::testing::Values(VerifyCase{"Valid", false, "", "", QVEX_RESULT_SUCCESS, '1'},
                      VerifyCase{"DigestMismatch", true, "", "", -128, 'X'},
                      VerifyCase{"TokenSignatureBroken", false, "<ds:SignatureValue>",
                                 "<ds:SignatureValue>AAAA", -125, '0'}),
    [](const ::testing::TestParamInfo<VerifyCase>& info) { return string(info.param.name); });

}  // namespace
