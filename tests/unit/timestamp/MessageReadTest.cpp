/*
 * Tests how TimeStampResponse, TimeStampInfo, Digest, StatusInfo and Accuracy read an XML
 * timestamp response from a xerces DOM. Most tests start from kGranted, a complete granted
 * response, build a variant by text replacement through Variant and parse it with etest::Parsed.
 * They then either read fields or compare, through ReadResponse and tstest::Outcome, the type and
 * text of what was thrown. Tables cover which statuses lead to reading the signature and
 * information, the exact error for each broken variant, and how digest values, ordering, accuracy
 * and integer fields read. Other tests remove elements one at a time, pass null elements and nest
 * an element half a million levels deep.
 */
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>

#include "crypto/BigIntegerUtils.h"
#include "engine/XmlTestUtil.h"
#include "timestamp/Accuracy.h"
#include "timestamp/Digest.h"
#include "timestamp/StatusInfo.h"
#include "timestamp/TimeStampInfo.h"
#include "timestamp/TimeStampProtocol.h"
#include "timestamp/TimeStampResponse.h"
#include "timestamp/TimeStampTestUtil.h"

namespace {

using etest::Parsed;
using etest::Utf8;
using std::string;
using tstest::Fixture;
using tstest::Outcome;
using tstest::ReplaceAll;
using tstest::Thrown;

// SHA-1 of "abc".
const std::vector<unsigned char> kAbcSha1 = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81,
                                             0x6a, 0xba, 0x3e, 0x25, 0x71, 0x78, 0x50,
                                             0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
// The Base64 text of kAbcSha1 exactly as kGranted's DigestValue holds it; getDigest64 must return
// this text as sent.
const char kAbcSha1Base64[] = "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=";

// A granted response as an authority sends it: the timestamp information inside the
// authority's enveloping signature.
const char kGranted[] =
    "<ts:TimeStampResponse xmlns:ts='{ts}' xmlns:ds='{ds}'>"
    "<ts:StatusInfo status='granted'/>"
    "<ds:Signature Id='TSA'><ds:SignedInfo/><ds:SignatureValue>AAAA</ds:SignatureValue>"
    "<ds:Object Id='TimeStampInfo'><ts:TimeStampInfo>"
    "<ts:Policy id='1.2.840.113533.7.3.1'/>"
    "<ts:Digest><ds:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>"
    "<ds:DigestValue>qZk+NkcGgWq6PiVxeFDCbJzQ2J0=</ds:DigestValue></ts:Digest>"
    "<ts:SerialNumber>123456789012345678901234567890</ts:SerialNumber>"
    "<ts:CreationTime>2011-03-04T11:20:30.25+01:00</ts:CreationTime>"
    "<ts:Accuracy seconds='1' milliseconds='500' microseconds='20'/>"
    "<ts:Ordering>true</ts:Ordering>"
    "<ts:Nonce>18042893831681692777</ts:Nonce>"
    "</ts:TimeStampInfo></ds:Object></ds:Signature>"
    "</ts:TimeStampResponse>";

// The granted response with every `from` replaced by `to`; the fixture must hold `from`.
string Variant(const string& from, const string& to) {
    // Fixture fills the {ts} and {ds} placeholders, so from and to must match the filled text;
    // callers whose strings hold placeholders pass them through Fixture first.
    const string base = Fixture(kGranted);
    // A from text that is absent would leave the response unchanged, and a test could then pass
    // without testing anything; this check reports that while still returning the copy.
    EXPECT_NE(base.find(from), string::npos) << "fixture lacks " << from;
    return ReplaceAll(base, from, to);
}

// What reading the document element of `xml` as a response ends with.
string ReadResponse(const string& xml) {
    Parsed parsed("XML:" + xml);
    EXPECT_TRUE(parsed.ok) << xml;
    // Returns a marker that matches no expected outcome, so a parse failure cannot pass as a read
    // result.
    if (!parsed.ok) return "unparsed";
    // Outcome gives "ok" on success, or the exception type and its text, which is the form the
    // tables below compare against.
    return Outcome([&] { TimeStampResponse response(parsed.root()); });
}

// Finds the first element with this local name in the protocol namespace anywhere in the document,
// so a test can read a TimeStampInfo without the response around it.
xercesc::DOMElement* FirstTS(xercesc::DOMDocument* doc, const char* localName) {
    return findDescendant(doc, kTSProtocolNamespace, etest::Xml(localName).c_str());
}

// ---------------------------------------------------------------------------------------
// A valid response, every field

TEST(TimeStampResponseRead, GrantedResponseReadsEveryField) {
    Parsed parsed("XML:" + Fixture(kGranted));
    ASSERT_TRUE(parsed.ok);
    const TimeStampResponse response(parsed.root());

    EXPECT_EQ(response.getStatusInfo().getStatus(), "granted");
    // kGranted has no StatusText and no failureInfo attribute; both read as empty strings.
    EXPECT_EQ(response.getStatusInfo().getStatusText(), "");
    EXPECT_EQ(response.getStatusInfo().getFailureInfo(), "");
    ASSERT_NE(response.getSignature(), nullptr);
    EXPECT_EQ(Utf8(response.getSignature()->getAttribute(u"Id")), "TSA");

    const TimeStampInfo* info = response.getTimeStampInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getPolicy(), "1.2.840.113533.7.3.1");
    EXPECT_EQ(info->getDigest().getDigestAlg(), tstest::kSha1Uri);
    EXPECT_EQ(info->getDigest().getDigest(), kAbcSha1);
    EXPECT_EQ(info->getDigest().getDigest64(), kAbcSha1Base64);
    // kGranted's Digest has no Transforms child, so the reference is null.
    EXPECT_EQ(info->getDigest().getTransforms(), nullptr);
    EXPECT_EQ(info->getSerialNumber(), "123456789012345678901234567890");
    // The +01:00 offset is removed: 11:20:30.25 local becomes 10:20:30.250000 UTC.
    EXPECT_EQ(boost::posix_time::to_iso_extended_string(info->getCreationTime()),
              "2011-03-04T10:20:30.250000");
    // All three attributes are given, so each value comes straight from its attribute.
    ASSERT_NE(info->getAccuracy(), nullptr);
    EXPECT_EQ(info->getAccuracy()->getSeconds(), 1);
    EXPECT_EQ(info->getAccuracy()->getMilliseconds(), 500);
    EXPECT_EQ(info->getAccuracy()->getMicroseconds(), 20);
    EXPECT_TRUE(info->getOrdering());
    EXPECT_EQ(info->getNonce(), "18042893831681692777");
}

TEST(TimeStampResponseRead, ElementsAreMatchedByNamespaceNotPrefix) {
    // The same response with the protocol as the default namespace and XML-DSig as "sig".
    string xml = ReplaceAll(Fixture(kGranted), "ts:", "");
    xml = ReplaceAll(xml, "xmlns:ts=", "xmlns=");
    // The XML-DSig elements keep their namespace under the prefix "sig", so only namespace URIs,
    // not prefixes, can still identify them.
    xml = ReplaceAll(ReplaceAll(xml, "ds:", "sig:"), "xmlns:ds=", "xmlns:sig=");
    Parsed parsed("XML:" + xml);
    ASSERT_TRUE(parsed.ok) << xml;
    const TimeStampResponse response(parsed.root());
    ASSERT_NE(response.getTimeStampInfo(), nullptr);
    EXPECT_EQ(response.getTimeStampInfo()->getDigest().getDigest(), kAbcSha1);
    EXPECT_EQ(response.getTimeStampInfo()->getNonce(), "18042893831681692777");
}

// Readers search all descendants rather than direct children, so wrapper elements and the order of
// siblings make no difference to what is found.
TEST(TimeStampResponseRead, ChildrenAreFoundAtAnyDepthAndInAnyOrder) {
    const string xml = Fixture(
        "<ts:TimeStampResponse xmlns:ts='{ts}' xmlns:ds='{ds}'>"
        "<wrap><ts:StatusInfo status='granted'><x><ts:StatusText>ok</ts:StatusText></x>"
        "</ts:StatusInfo></wrap>"
        "<ts:TimeStampInfo><a><ts:Nonce>7</ts:Nonce></a><ts:CreationTime>2011-03-04T10:20:30Z"
        "</ts:CreationTime><b><c><ts:Policy id='p'/></c></b><ts:Digest><m>"
        "<ds:DigestValue>qZk+NkcGgWq6PiVxeFDCbJzQ2J0=</ds:DigestValue></m>"
        "<ds:DigestMethod Algorithm='alg'/></ts:Digest></ts:TimeStampInfo>"
        "<deep><ds:Signature/></deep></ts:TimeStampResponse>");
    Parsed parsed("XML:" + xml);
    ASSERT_TRUE(parsed.ok);
    const TimeStampResponse response(parsed.root());
    EXPECT_EQ(response.getStatusInfo().getStatusText(), "ok");
    ASSERT_NE(response.getTimeStampInfo(), nullptr);
    EXPECT_EQ(response.getTimeStampInfo()->getPolicy(), "p");
    EXPECT_EQ(response.getTimeStampInfo()->getDigest().getDigestAlg(), "alg");
    EXPECT_EQ(response.getTimeStampInfo()->getNonce(), "7");
    // Serial number, accuracy and ordering are absent here, and they read as empty, null and false
    // without any fault.
    EXPECT_EQ(response.getTimeStampInfo()->getSerialNumber(), "");
    EXPECT_EQ(response.getTimeStampInfo()->getAccuracy(), nullptr);
    EXPECT_FALSE(response.getTimeStampInfo()->getOrdering());
    EXPECT_NE(response.getSignature(), nullptr);
}

TEST(TimeStampInfoRead, TokenOnItsOwnReadsLikeTheResponse) {
    // A token as verification meets it: the authority's signature alone.
    const string full = Fixture(kGranted);
    // Cuts the ds:Signature element out of the full response. Its namespace declarations sat on
    // the root, so they are added to the Signature start tag to keep the fragment parseable.
    const string token =
        full.substr(full.find("<ds:Signature"),
                    full.find("</ts:TimeStampResponse>") - full.find("<ds:Signature"));
    Parsed parsed("XML:" + ReplaceAll(token, "<ds:Signature ",
                                      "<ds:Signature xmlns:ds='" + string(tstest::kDS) +
                                          "' xmlns:ts='" + tstest::kTS + "' "));
    ASSERT_TRUE(parsed.ok);
    // The information is read straight from its element, with no status check or response around
    // it.
    const TimeStampInfo info(FirstTS(parsed.doc(), "TimeStampInfo"));
    EXPECT_EQ(info.getPolicy(), "1.2.840.113533.7.3.1");
    EXPECT_EQ(info.getDigest().getDigest64(), kAbcSha1Base64);
    EXPECT_EQ(info.getSerialNumber(), "123456789012345678901234567890");
    EXPECT_EQ(info.getNonce(), "18042893831681692777");
}

TEST(DigestRead, TransformsAreKeptAsAReferenceIntoTheDocument) {
    Parsed parsed("XML:" + Fixture("<ts:Digest xmlns:ts='{ts}' xmlns:ds='{ds}'><ds:Transforms>"
                                   "<ds:Transform Algorithm='t'/></ds:Transforms>"
                                   "<ds:DigestMethod Algorithm='a'/>"
                                   "<ds:DigestValue>qZk+NkcGgWq6PiVxeFDCbJzQ2J0=</ds:DigestValue>"
                                   "</ts:Digest>"));
    ASSERT_TRUE(parsed.ok);
    const Digest digest(parsed.root());
    // The Transforms element is the Digest's first child, and getTransforms returns that same DOM
    // node, so the reference is only usable while the parsed document exists.
    EXPECT_EQ(digest.getTransforms(), parsed.root()->getFirstChild());
}

// ---------------------------------------------------------------------------------------
// Status values

struct StatusCase {
    const char* name;
    const char* statusInfo;  // the StatusInfo element of a response that has a signature
    bool granted;            // timestamp information and signature are read
    const char* status;
    const char* statusText;
    const char* failureInfo;
};

// Only the exact strings "granted" and "grantedWithModifications" count as granted. For any other
// status, neither TimeStampInfo nor Signature is read, even though the fixture holds both.
const StatusCase kStatusCases[] = {
    {"Granted", "<ts:StatusInfo status='granted'/>", true, "granted", "", ""},
    {"GrantedWithModifications", "<ts:StatusInfo status='grantedWithModifications'/>", true,
     "grantedWithModifications", "", ""},
    {"Rejection",
     "<ts:StatusInfo status='rejection' failureInfo='badAlg'>"
     "<ts:StatusText>unknown digest</ts:StatusText></ts:StatusInfo>",
     false, "rejection", "unknown digest", "badAlg"},
    {"Waiting", "<ts:StatusInfo status='waiting'/>", false, "waiting", "", ""},
    // Granting values compare exactly.
    {"GrantedInCapitals", "<ts:StatusInfo status='GRANTED'/>", false, "GRANTED", "", ""},
    {"GrantedWithBlank", "<ts:StatusInfo status='granted '/>", false, "granted ", "", ""},
    // The status text is the first child's text; an element there gives none.
    {"StatusTextStartsWithElement",
     "<ts:StatusInfo status='rejection'><ts:StatusText><b/>late</ts:StatusText></ts:StatusInfo>",
     false, "rejection", "", ""},
    {"StatusTextInCData",
     "<ts:StatusInfo status='rejection'><ts:StatusText><![CDATA[a<b]]></ts:StatusText>"
     "</ts:StatusInfo>",
     false, "rejection", "a<b", ""},
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class StatusRead : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusRead, StatusDecidesWhatIsRead) {
    const StatusCase& c = GetParam();
    // Only the StatusInfo element is swapped, so signature and information stay in the document;
    // what gets read depends on the status alone.
    Parsed parsed("XML:" + Variant("<ts:StatusInfo status='granted'/>", c.statusInfo));
    ASSERT_TRUE(parsed.ok);
    const TimeStampResponse response(parsed.root());
    EXPECT_EQ(response.getStatusInfo().getStatus(), c.status);
    EXPECT_EQ(response.getStatusInfo().getStatusText(), c.statusText);
    EXPECT_EQ(response.getStatusInfo().getFailureInfo(), c.failureInfo);
    EXPECT_EQ(response.getStatusInfo().isGranted(), c.granted);
    EXPECT_EQ(response.getTimeStampInfo() != nullptr, c.granted);
    EXPECT_EQ(response.getSignature() != nullptr, c.granted);
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusRead, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return string(info.param.name); });

// After a refusal, a response lacking both Signature and TimeStampInfo still constructs, because
// those parts are read only for a granted status.
TEST(TimeStampResponseRead, RefusalNeedsNeitherSignatureNorInformation) {
    const string xml = Fixture(
        "<ts:TimeStampResponse xmlns:ts='{ts}'><ts:StatusInfo status='rejection'/>"
        "</ts:TimeStampResponse>");
    Parsed parsed("XML:" + xml);
    ASSERT_TRUE(parsed.ok);
    const TimeStampResponse response(parsed.root());
    EXPECT_EQ(response.getTimeStampInfo(), nullptr);
    EXPECT_EQ(response.getSignature(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Broken responses: each variant of the granted response fails with its exact text

struct BrokenCase {
    const char* name;
    const char* from;  // replaced everywhere in the granted response
    const char* to;
    const char* outcome;  // as tstest::Outcome writes it
};

// A root in the wrong namespace, or in none, fails on the namespace check before any name check;
// the right namespace with the wrong name gets the "Expecting element" text. The serial-number
// cases wrap the digits in '>' and '<' so that only the element content is replaced.
const BrokenCase kBrokenCases[] = {
    {"RootInOtherNamespace", "xmlns:ts='{ts}'", "xmlns:ts='urn:other'",
     "XMLTimeStampException: Namespace wrong"},
    {"RootWithoutNamespace", "ts:TimeStampResponse", "TimeStampResponse",
     "XMLTimeStampException: Namespace wrong"},
    {"RootOtherName", "ts:TimeStampResponse", "ts:TimeStampReply",
     "XMLTimeStampException: Expecting element 'TimeStampResponse' missing"},
    {"NoStatusInfo", "<ts:StatusInfo status='granted'/>", "",
     "XMLTimeStampException: Missing element 'StatusInfo'"},
    {"StatusInfoInOtherNamespace", "<ts:StatusInfo ", "<ds:StatusInfo ",
     "XMLTimeStampException: Missing element 'StatusInfo'"},
    // The status reader throws its text as a bare C string.
    {"StatusMissing", "status='granted'", "state='granted'",
     "const char*: Element 'StatusInfo' has no 'status' attribute"},
    {"StatusEmpty", "status='granted'", "status=''",
     "const char*: Element 'StatusInfo' has no 'status' attribute"},
    {"NoSignature", "ds:Signature", "ds:Signed",
     "XMLTimeStampException: Missing element 'Signature'"},
    {"SignatureInOtherNamespace", "<ds:Signature ", "<ds:Signature xmlns:ds='urn:not-dsig' ",
     "XMLTimeStampException: Missing element 'Signature'"},
    {"NoTimeStampInfo", "ts:TimeStampInfo", "ts:TimeStampData",
     "XMLTimeStampException: Missing element 'TimeStampInfo'"},
    {"NoPolicy", "<ts:Policy id='1.2.840.113533.7.3.1'/>", "",
     "XMLTimeStampException: Missing element 'policy'"},
    {"PolicyWithoutId", "<ts:Policy id='1.2.840.113533.7.3.1'/>", "<ts:Policy/>",
     "XMLTimeStampException: Element 'Policy' has no 'id' attribute"},
    {"PolicyIdEmpty", "id='1.2.840.113533.7.3.1'", "id=''",
     "XMLTimeStampException: Element 'Policy' has no 'id' attribute"},
    {"PolicyIdInANamespace", "id='1.2.840.113533.7.3.1'", "ts:id='1.2.840.113533.7.3.1'",
     "XMLTimeStampException: Element 'Policy' has no 'id' attribute"},
    {"NoDigest", "ts:Digest>", "ts:Hash>", "XMLTimeStampException: Missing element 'Digest'"},
    {"NoDigestMethod", "<ds:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>", "",
     "XMLTimeStampException: Missing element 'DigestMethod'"},
    {"DigestMethodInProtocolNamespace", "<ds:DigestMethod ", "<ts:DigestMethod ",
     "XMLTimeStampException: Missing element 'DigestMethod'"},
    {"DigestMethodWithoutAlgorithm", "Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'", "",
     "XMLTimeStampException: Element 'DigestMethod' has no 'Algorithm' attribute"},
    {"DigestMethodAlgorithmEmpty", "Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'",
     "Algorithm=''", "XMLTimeStampException: Element 'DigestMethod' has no 'Algorithm' attribute"},
    {"NoDigestValue", "<ds:DigestValue>qZk+NkcGgWq6PiVxeFDCbJzQ2J0=</ds:DigestValue>", "",
     "XMLTimeStampException: Missing element 'DigestValue'"},
    {"DigestValueEmpty", "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", "",
     "XMLTimeStampException: Empty element 'DigestValue'"},
    {"DigestValueStartsWithElement", ">qZk+NkcGgWq6PiVxeFDCbJzQ2J0=",
     "><x/>qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", "XMLTimeStampException: Empty element 'DigestValue'"},
    {"DigestValueStartsWithComment", ">qZk+NkcGgWq6PiVxeFDCbJzQ2J0=",
     "><!--c-->qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", "XMLTimeStampException: Empty element 'DigestValue'"},
    {"SerialNumberHex", ">123456789012345678901234567890<", ">12AB<",
     "XMLTimeStampException: Cannot parse element 'SerialNumber' as integer"},
    {"SerialNumberWithBlank", ">123456789012345678901234567890<", "> 12<",
     "XMLTimeStampException: Cannot parse element 'SerialNumber' as integer"},
    {"SerialNumberDecimalPoint", ">123456789012345678901234567890<", ">1.5<",
     "XMLTimeStampException: Cannot parse element 'SerialNumber' as integer"},
    {"SerialNumberTwoSigns", ">123456789012345678901234567890<", ">-+5<",
     "XMLTimeStampException: Cannot parse element 'SerialNumber' as integer"},
    {"NoCreationTime", "<ts:CreationTime>2011-03-04T11:20:30.25+01:00</ts:CreationTime>", "",
     "XMLTimeStampException: Missing element 'CreationTime'"},
    {"CreationTimeEmpty", "2011-03-04T11:20:30.25+01:00", "",
     "XMLTimeStampException: Empty element 'CreationTime'"},
    {"NonceHex", "18042893831681692777", "0x10",
     "XMLTimeStampException: Cannot parse element 'Nonce' as integer"},
    {"NonceWithLetters", "18042893831681692777", "12AB",
     "XMLTimeStampException: Cannot parse element 'Nonce' as integer"},
    // The first fault in reading order is the one reported.
    {"NoPolicyAndNoDigestMethod",
     "<ts:Policy id='1.2.840.113533.7.3.1'/><ts:Digest>"
     "<ds:DigestMethod Algorithm='http://www.w3.org/2000/09/xmldsig#sha1'/>",
     "<ts:Digest>", "XMLTimeStampException: Missing element 'policy'"},
    {"BadSerialAndBadNonce", "123456789012345678901234567890</ts:SerialNumber>",
     "x</ts:SerialNumber><ts:Nonce>y</ts:Nonce>",
     "XMLTimeStampException: Cannot parse element 'SerialNumber' as integer"},
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

class BrokenResponse : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenResponse, FailsWithItsText) {
    const BrokenCase& c = GetParam();
    // from and to also go through Fixture, so any {ts} or {ds} inside them matches the filled
    // response text.
    EXPECT_EQ(ReadResponse(Variant(Fixture(c.from), Fixture(c.to))), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Variants, BrokenResponse, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return string(info.param.name); });

// Whatever element is taken out of a granted response, reading ends in success or in one
// of the readers' own texts.
TEST(ResponseMutation, EveryElementRemovedEndsInAKnownOutcome) {
    // Lists every outcome a reader may produce when one element is gone; any other exception text
    // fails the check below for the element that caused it.
    const std::set<string> known = {
        "ok",
        Thrown("Namespace wrong"),
        Thrown("Missing element 'StatusInfo'"),
        "const char*: Element 'StatusInfo' has no 'status' attribute",
        Thrown("Missing element 'Signature'"),
        Thrown("Missing element 'TimeStampInfo'"),
        Thrown("Missing element 'policy'"),
        Thrown("Missing element 'Digest'"),
        Thrown("Missing element 'DigestMethod'"),
        Thrown("Missing element 'DigestValue'"),
        Thrown("Missing element 'CreationTime'"),
    };
    Parsed counting("XML:" + Fixture(kGranted));
    ASSERT_TRUE(counting.ok);
    // Counts the elements once, in a separate parse; each pass below parses afresh because it
    // removes a node from its own document.
    const XMLSize_t count = counting.doc()->getElementsByTagName(u"*")->getLength();
    ASSERT_GT(count, 10u);
    std::set<string> seen;
    for (XMLSize_t i = 0; i < count; ++i) {
        Parsed parsed("XML:" + Fixture(kGranted));
        ASSERT_TRUE(parsed.ok);
        // getElementsByTagName("*") lists elements in document order, so index i picks the same
        // element in every fresh parse.
        xercesc::DOMNode* victim = parsed.doc()->getElementsByTagName(u"*")->item(i);
        const string name = Utf8(victim->getNodeName());
        string outcome;
        if (victim == parsed.root()) {
            // Removing the root would leave no element to read, so for the root the response is
            // built from null instead.
            outcome = Outcome([] { TimeStampResponse response(nullptr); });
        } else {
            // removeChild detaches the element with its subtree, and release returns that memory
            // to the document.
            victim->getParentNode()->removeChild(victim)->release();
            outcome = Outcome([&] { TimeStampResponse response(parsed.root()); });
        }
        EXPECT_EQ(known.count(outcome), 1u) << name << ": " << outcome;
        seen.insert(outcome);
    }
    // Optional parts (serial number, accuracy, ...) go without a fault, required ones with.
    EXPECT_EQ(seen.count("ok"), 1u);
    EXPECT_GT(seen.size(), 8u);
}

// Readers given no element read it as an empty one.
TEST(NullElement, ReadsAsAnEmptyElement) {
    // Each reader treats null as an empty element, so the first required part it looks for is
    // reported. Accuracy has no required part and reads as all zeros.
    EXPECT_EQ(Outcome([] { TimeStampResponse r(nullptr); }), Thrown("Namespace wrong"));
    EXPECT_EQ(Outcome([] { TimeStampInfo i(nullptr); }), Thrown("Missing element 'policy'"));
    EXPECT_EQ(Outcome([] { Digest d(nullptr); }), Thrown("Missing element 'DigestMethod'"));
    EXPECT_EQ(Outcome([] { StatusInfo s(nullptr); }),
              "const char*: Element 'StatusInfo' has no 'status' attribute");
    const Accuracy accuracy(nullptr);
    EXPECT_EQ(accuracy.getSeconds(), 0);
    EXPECT_EQ(accuracy.getMilliseconds(), 0);
    EXPECT_EQ(accuracy.getMicroseconds(), 0);
}

// ---------------------------------------------------------------------------------------
// Field values that read

struct DigestValueCase {
    const char* name;
    const char* value;  // the DigestValue content
    std::vector<unsigned char> digest;
    const char* text;  // the Base64 text kept
};

// What getDigest yields for any value that does not decode to exactly 20 bytes.
const std::vector<unsigned char> kZeros(20, 0);

// With CDATA and the character reference, getDigest64 holds the text after XML parsing. Blanks and
// line breaks are literal content and stay in the kept text, though the decoder skips them.
const DigestValueCase kDigestValueCases[] = {
    {"TwentyBytes", "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", kAbcSha1, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="},
    // Characters outside the alphabet are skipped by the decoder; the text stays as sent.
    {"LineBreakInside", "qZk+NkcGgWq6\nPiVxeFDCbJzQ2J0=", kAbcSha1,
     "qZk+NkcGgWq6\nPiVxeFDCbJzQ2J0="},
    {"BlanksAround", "  qZk+NkcGgWq6PiVxeFDCbJzQ2J0=  ", kAbcSha1,
     "  qZk+NkcGgWq6PiVxeFDCbJzQ2J0=  "},
    {"CData", "<![CDATA[qZk+NkcGgWq6PiVxeFDCbJzQ2J0=]]>", kAbcSha1, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="},
    {"CharacterReference", "qZk&#43;NkcGgWq6PiVxeFDCbJzQ2J0=", kAbcSha1,
     "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="},
    // Any length but 20 reads as 20 zero bytes.
    {"SixteenBytes", "AAECAwQFBgcICQoLDA0ODw==", kZeros, "AAECAwQFBgcICQoLDA0ODw=="},
    {"TwentyOneBytes", "qZk+NkcGgWq6PiVxeFDCbJzQ2J2q", kZeros, "qZk+NkcGgWq6PiVxeFDCbJzQ2J2q"},
    {"NotBase64", "!!!!", kZeros, "!!!!"},
};

void PrintTo(const DigestValueCase& c, std::ostream* out) { *out << c.name; }

class DigestValueRead : public ::testing::TestWithParam<DigestValueCase> {};

TEST_P(DigestValueRead, BytesAreDecodedAndTextIsKept) {
    const DigestValueCase& c = GetParam();
    // The Base64 text occurs once in kGranted, so Variant's replace-every-occurrence touches only
    // the DigestValue.
    Parsed parsed("XML:" + Variant("qZk+NkcGgWq6PiVxeFDCbJzQ2J0=", c.value));
    ASSERT_TRUE(parsed.ok);
    const TimeStampInfo info(FirstTS(parsed.doc(), "TimeStampInfo"));
    EXPECT_EQ(info.getDigest().getDigest(), c.digest);
    EXPECT_EQ(info.getDigest().getDigest64(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Values, DigestValueRead, ::testing::ValuesIn(kDigestValueCases),
                         [](const auto& info) { return string(info.param.name); });

struct OrderingCase {
    const char* name;
    const char* element;  // in place of the Ordering element
    bool ordering;
};

// Matching ignores case but not blanks or extra characters: "True" and "TRUE" set ordering, while
// " true" and "truer" do not. "1" is the only digit form that counts, and an absent or empty
// element reads as false.
const OrderingCase kOrderingCases[] = {
    {"True", "<ts:Ordering>true</ts:Ordering>", true},
    {"TrueInCapitals", "<ts:Ordering>TRUE</ts:Ordering>", true},
    {"TrueMixedCase", "<ts:Ordering>True</ts:Ordering>", true},
    {"One", "<ts:Ordering>1</ts:Ordering>", true},
    {"Yes", "<ts:Ordering>yes</ts:Ordering>", false},
    {"False", "<ts:Ordering>false</ts:Ordering>", false},
    {"Zero", "<ts:Ordering>0</ts:Ordering>", false},
    {"TrueWithBlank", "<ts:Ordering> true</ts:Ordering>", false},
    {"TrueAndMore", "<ts:Ordering>truer</ts:Ordering>", false},
    {"Empty", "<ts:Ordering/>", false},
    {"Absent", "", false},
};

void PrintTo(const OrderingCase& c, std::ostream* out) { *out << c.name; }

class OrderingRead : public ::testing::TestWithParam<OrderingCase> {};

TEST_P(OrderingRead, OnlyTrueOrOneOrders) {
    const OrderingCase& c = GetParam();
    Parsed parsed("XML:" + Variant("<ts:Ordering>true</ts:Ordering>", c.element));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(TimeStampInfo(FirstTS(parsed.doc(), "TimeStampInfo")).getOrdering(), c.ordering);
}

INSTANTIATE_TEST_SUITE_P(Values, OrderingRead, ::testing::ValuesIn(kOrderingCases),
                         [](const auto& info) { return string(info.param.name); });

struct AccuracyCase {
    const char* name;
    const char* attributes;  // of the Accuracy element
    int32_t seconds, milliseconds, microseconds;
};

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// TooLarge: 99999999999 lies far outside int32 and reads as 2147483647. 2147483648, one past the
// maximum, is held there too rather than wrapping to the minimum.
const AccuracyCase kAccuracyCases[] = {
    {"AllGiven", "seconds='3' milliseconds='20' microseconds='100'", 3, 20, 100},
    {"NoneGiven", "", 0, 0, 0},
    {"SomeEmpty", "seconds='' milliseconds='7'", 0, 7, 0},
    {"Negative", "seconds='-3'", -3, 0, 0},
    // Read as atoi reads: blanks first, digits up to the first other character.
    {"LeadingBlank", "seconds=' 4'", 4, 0, 0},
    {"TrailingText", "seconds='12abc'", 12, 0, 0},
    {"NotANumber", "seconds='abc'", 0, 0, 0},
    // Beyond 32 bits: held at the limits instead of wrapping.
    {"TooLarge", "seconds='99999999999' milliseconds='2147483648'", kMax, kMax, 0},
    {"TooSmall", "seconds='-99999999999999999999999'", kMin, 0, 0},
};

void PrintTo(const AccuracyCase& c, std::ostream* out) { *out << c.name; }

class AccuracyRead : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P(AccuracyRead, AttributesAreNumbers) {
    const AccuracyCase& c = GetParam();
    Parsed parsed("XML:" +
                  Variant("<ts:Accuracy seconds='1' milliseconds='500' microseconds='20'/>",
                          string("<ts:Accuracy ") + c.attributes + "/>"));
    ASSERT_TRUE(parsed.ok);
    const TimeStampInfo info(FirstTS(parsed.doc(), "TimeStampInfo"));
    ASSERT_NE(info.getAccuracy(), nullptr);
    EXPECT_EQ(info.getAccuracy()->getSeconds(), c.seconds);
    EXPECT_EQ(info.getAccuracy()->getMilliseconds(), c.milliseconds);
    EXPECT_EQ(info.getAccuracy()->getMicroseconds(), c.microseconds);
}

INSTANTIATE_TEST_SUITE_P(Values, AccuracyRead, ::testing::ValuesIn(kAccuracyCases),
                         [](const auto& info) { return string(info.param.name); });

TEST(AccuracyAbsent, WithoutElementThereIsNone) {
    Parsed parsed("XML:" +
                  Variant("<ts:Accuracy seconds='1' milliseconds='500' microseconds='20'/>", ""));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(TimeStampInfo(FirstTS(parsed.doc(), "TimeStampInfo")).getAccuracy(), nullptr);
    // An Accuracy built without an element holds -1 seconds, unlike the zeros read from an element
    // that has no attributes.
    EXPECT_EQ(Accuracy().getSeconds(), -1);
}

// Serial numbers and nonces: accepted exactly when the big-integer conversion reads the
// text, and kept as received.
const char* const kIntegerTexts[] = {
    "0",        "-5",  "+7",   "007", "18446744073709551616",
    "-",        "+",   "12AB", "ab",  " 1",
    "1 ",       "-+1", "1-",   "1.0", "1e5",
    "\xd9\xa1",
};

// stringToBigInteger serves as the reference. A text it throws on must make both fields fail with
// the "Cannot parse" text. A text it accepts must be kept exactly as written, with signs and
// leading zeros untouched.
TEST(IntegerFieldRead, AcceptedExactlyWhenTheBigIntegerConversionReadsIt) {
    for (const char* text : kIntegerTexts) {
        bool converts = true;
        try {
            (void)stringToBigInteger(text);
        } catch (const char*) {
            converts = false;
        }
        for (const char* field : {"SerialNumber", "Nonce"}) {
            const string from = string(field) == "Nonce" ? "18042893831681692777"
                                                         : "123456789012345678901234567890";
            // The '>' and '<' around the digits make the replacement hit only the element content.
            Parsed parsed("XML:" + Variant(">" + from + "<", string(">") + text + "<"));
            ASSERT_TRUE(parsed.ok) << text;
            string kept;
            // Outcome catches whatever the TimeStampInfo constructor throws; kept is filled only
            // when reading succeeds.
            const string outcome = Outcome([&] {
                const TimeStampInfo info(FirstTS(parsed.doc(), "TimeStampInfo"));
                kept = string(field) == "Nonce" ? info.getNonce() : info.getSerialNumber();
            });
            if (converts) {
                EXPECT_EQ(outcome, "ok") << field << " " << text;
                EXPECT_EQ(kept, text) << field;
            } else {
                EXPECT_EQ(outcome,
                          Thrown(string("Cannot parse element '") + field + "' as integer"))
                    << field << " " << text;
            }
        }
    }
}

TEST(IntegerFieldRead, HugeNumbersAreCheckedInLinearTime) {
    // Two million digits; the test checks only that the serial number is accepted and kept whole.
    const string huge(2000000, '7');
    Parsed parsed("XML:" + Variant("123456789012345678901234567890", huge));
    ASSERT_TRUE(parsed.ok);
    const TimeStampInfo info(FirstTS(parsed.doc(), "TimeStampInfo"));
    EXPECT_EQ(info.getSerialNumber(), huge);
}

// Removing the element and emptying its content both give an empty string without a fault, for
// serial number and nonce alike.
TEST(IntegerFieldRead, AbsentOrEmptyFieldsReadAsEmpty) {
    for (const string& variant :
         {Variant("<ts:SerialNumber>123456789012345678901234567890</ts:SerialNumber>", ""),
          Variant("123456789012345678901234567890", "")}) {
        Parsed parsed("XML:" + variant);
        ASSERT_TRUE(parsed.ok);
        EXPECT_EQ(TimeStampInfo(FirstTS(parsed.doc(), "TimeStampInfo")).getSerialNumber(), "");
    }
    for (const string& variant : {Variant("<ts:Nonce>18042893831681692777</ts:Nonce>", ""),
                                  Variant("18042893831681692777", "")}) {
        Parsed parsed("XML:" + variant);
        ASSERT_TRUE(parsed.ok);
        EXPECT_EQ(TimeStampInfo(FirstTS(parsed.doc(), "TimeStampInfo")).getNonce(), "");
    }
}

TEST(CreationTimeRead, UnreadableTimeIsNoFault) {
    // CreationTime text that toDate cannot read gives not_a_date_time rather than an exception; as
    // the broken cases show, only a missing or empty element is an error.
    Parsed parsed("XML:" + Variant("2011-03-04T11:20:30.25+01:00", "yesterday"));
    ASSERT_TRUE(parsed.ok);
    const TimeStampInfo info(FirstTS(parsed.doc(), "TimeStampInfo"));
    EXPECT_TRUE(info.getCreationTime().is_not_a_date_time());
}

// A hostile document may nest far deeper than a recursive search could follow.
TEST(TimeStampResponseRead, DeeplyNestedResponseReads) {
    Parsed parsed("XML:" + Fixture(kGranted));
    ASSERT_TRUE(parsed.ok);
    // Built through the DOM: the parser itself slows down with depth.
    xercesc::DOMElement* info = FirstTS(parsed.doc(), "TimeStampInfo");
    xercesc::DOMNode* nonce = FirstTS(parsed.doc(), "Nonce");
    // Builds a chain of 500001 nested elements (one here plus 500000 in the loop) under
    // TimeStampInfo, then moves the Nonce to the bottom of it.
    xercesc::DOMNode* bottom = info->appendChild(parsed.doc()->createElement(u"n"));
    for (int i = 0; i < 500000; ++i)
        bottom = bottom->appendChild(parsed.doc()->createElement(u"n"));
    bottom->appendChild(info->removeChild(nonce));
    // The reader must reach the Nonce at the bottom of the chain, which a search that recursed
    // once per level could not do without running out of stack.
    const TimeStampResponse response(parsed.root());
    ASSERT_NE(response.getTimeStampInfo(), nullptr);
    EXPECT_EQ(response.getTimeStampInfo()->getNonce(), "18042893831681692777");
}

}  // namespace
