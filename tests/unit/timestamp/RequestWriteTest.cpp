/*
 * Tests how timestamp requests are written as XML and read back. Each request is built from a
 * SHA-1 digest, wrapped in "tsa:service" the way the timestamp operation sends it, serialised,
 * parsed again and checked element by element. The ts:Policy, ts:Digest and ts:Nonce children must
 * come in that order, with the digest holding a DigestMethod and a base64 DigestValue. Further
 * tests cover the Digest round trip, the copying of Transforms, the 20-byte rule on digests, how
 * nonces look and vary, and the 98-character limit on exception text.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>

#include "engine/XmlTestUtil.h"
#include "timestamp/Digest.h"
#include "timestamp/TimeStampProtocol.h"
#include "timestamp/TimeStampRequest.h"
#include "timestamp/TimeStampTestUtil.h"
#include "timestamp/XMLTimeStampException.h"

namespace {

using etest::Parsed;
using etest::Utf8;
using etest::Xml;
using std::string;
using tstest::Outcome;
using tstest::Thrown;
using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;

// A SHA-1 result is always 20 bytes, so the buffer is sized for it and EVP_Digest writes straight
// into it.
std::vector<unsigned char> Sha1(const string& data) {
    std::vector<unsigned char> digest(20);
    EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha1(), nullptr);
    return digest;
}

// An empty document of the library's "Core" implementation, released with this object.
struct NewDocument {
    DOMDocument* doc;
    NewDocument()
        : doc(xercesc::DOMImplementationRegistry::getDOMImplementation(u"Core")->createDocument(
              nullptr, u"ROOT", nullptr)) {}
    ~NewDocument() { doc->release(); }
    NewDocument(const NewDocument&) = delete;
    NewDocument& operator=(const NewDocument&) = delete;
};

// The request sent as the timestamp operation sends it: inside "tsa:service", which takes
// the place of the document element; serialised and parsed again.
string SendAsService(const TimeStampRequest& request) {
    NewDocument made;
    DOMElement* service = made.doc->createElementNS(kTSAServiceURN, u"tsa:service");
    service->appendChild(request.toElement(made.doc));
    // replaceChild hands back the ROOT element it removed, which is released at once instead of
    // staying with the document until it is freed.
    made.doc->replaceChild(service, made.doc->getDocumentElement())->release();
    return etest::Serialise(made.doc);
}

// Only element nodes are kept, so whitespace text and comments between parts do not change counts
// or positions.
std::vector<DOMElement*> ChildElements(const DOMNode* parent) {
    std::vector<DOMElement*> children;
    for (DOMNode* n = parent->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
        if (n->getNodeType() == DOMNode::ELEMENT_NODE)
            children.push_back(static_cast<DOMElement*>(n));
    }
    return children;
}

// "{namespace}prefix:local" of an element, to compare names in one step.
string Name(const DOMElement* e) {
    // getNodeName gives the qualified name, so the prefix is compared as well as the namespace and
    // local name.
    return "{" + Utf8(e->getNamespaceURI()) + "}" + Utf8(e->getNodeName());
}

const string kTSName = string("{") + tstest::kTS + "}";
const string kDSName = string("{") + tstest::kDS + "}";

// ---------------------------------------------------------------------------------------
// The written request, read back

struct RequestCase {
    const char* name;
    const char* policy;  // set when not empty
    bool nonce;          // setNonce called
};

const RequestCase kRequestCases[] = {
    {"AsTheOperationsSendIt", "", true},
    {"WithPolicy", "1.2.840.113533.7.3.1", true},
    {"WithoutNonce", "", false},
    {"PolicyWithoutNonce", "urn:policy:\xc3\xa9t\xc3\xa9", false},
};

void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

class RequestWrite : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestWrite, ParsesBackWithEveryPart) {
    const RequestCase& c = GetParam();
    const std::vector<unsigned char> digest = Sha1("the file's bytes");
    TimeStampRequest request(digest);
    // An empty policy string stands for no policy, so setPolicy is not called and no ts:Policy is
    // expected.
    if (*c.policy != '\0') request.setPolicy(c.policy);
    if (c.nonce) request.setNonce();

    const string sent = SendAsService(request);
    Parsed parsed("XML:" + sent);
    ASSERT_TRUE(parsed.ok) << sent;
    EXPECT_EQ(Name(parsed.root()), "{urn:Entrust-TSA}tsa:service") << sent;

    const std::vector<DOMElement*> top = ChildElements(parsed.root());
    ASSERT_EQ(top.size(), 1u) << sent;
    EXPECT_EQ(Name(top[0]), kTSName + "ts:TimeStampRequest");

    std::vector<DOMElement*> parts = ChildElements(top[0]);
    std::vector<string> expected;
    // The expected order is Policy, Digest, Nonce, and each part appears only when it was set.
    if (*c.policy != '\0') expected.push_back(kTSName + "ts:Policy");
    expected.push_back(kTSName + "ts:Digest");
    if (c.nonce) expected.push_back(kTSName + "ts:Nonce");
    std::vector<string> names;
    for (const DOMElement* part : parts) names.push_back(Name(part));
    ASSERT_EQ(names, expected) << sent;

    if (*c.policy != '\0') {
        EXPECT_EQ(Utf8(parts.front()->getAttribute(u"id")), c.policy);
        EXPECT_EQ(parts.front()->getFirstChild(), nullptr);
    }
    if (c.nonce) {
        EXPECT_EQ(Utf8(parts.back()->getTextContent()), request.getNonce());
        EXPECT_EQ(ChildElements(parts.back()).size(), 0u);
    }

    // The digest sits second when a Policy comes before it, and first otherwise.
    const DOMElement* digestElement = parts[*c.policy != '\0' ? 1 : 0];
    const std::vector<DOMElement*> digestParts = ChildElements(digestElement);
    ASSERT_EQ(digestParts.size(), 2u);
    EXPECT_EQ(Name(digestParts[0]), kDSName + "ds:DigestMethod");
    EXPECT_EQ(Utf8(digestParts[0]->getAttribute(u"Algorithm")), tstest::kSha1Uri);
    EXPECT_EQ(Name(digestParts[1]), kDSName + "ds:DigestValue");
    const string base64 = Utf8(digestParts[1]->getTextContent());
    // 20 bytes make 7 base64 groups of 4 characters, so 28 characters, the last group ending in
    // one "=".
    EXPECT_EQ(base64.size(), 28u);
    std::vector<unsigned char> decoded(21);
    ASSERT_EQ(EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                              int(base64.size())),
              21);  // 20 bytes and the padding's zero byte
    // EVP_DecodeBlock decodes whole groups and ignores padding, so the final group yields a zero
    // byte that is dropped before comparing with the digest.
    decoded.pop_back();
    EXPECT_EQ(decoded, digest);
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestWrite, ::testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return string(info.param.name); });

TEST(RequestWrite, DigestReadsBackAsTheDigestWritten) {
    TimeStampRequest request(Sha1("abc"));
    const string sent = SendAsService(request);
    Parsed parsed("XML:" + sent);
    ASSERT_TRUE(parsed.ok);
    // The Digest element is found by namespace and local name, wherever the writer put it.
    DOMElement* digestElement = findDescendant(parsed.doc(), kTSProtocolNamespace, u"Digest");
    const Digest read(digestElement);
    EXPECT_EQ(read.getDigestAlg(), request.getDigest().getDigestAlg());
    EXPECT_EQ(read.getDigest(), request.getDigest().getDigest());
    EXPECT_EQ(read.getDigest64(), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

TEST(DigestWrite, TransformsAreCopiedFirst) {
    Parsed source(
        "XML:<r xmlns:ds='http://www.w3.org/2000/09/xmldsig#'><ds:Transforms>"
        "<ds:Transform Algorithm='t1'/><ds:Transform Algorithm='t2'/></ds:Transforms></r>");
    ASSERT_TRUE(source.ok);
    // The first child of the parsed root is the ds:Transforms element holding two transforms.
    DOMElement* transforms = ChildElements(source.root()).front();

    Digest digest(tstest::kSha1Uri, Sha1("abc"));
    digest.setTransforms(transforms);
    NewDocument made;
    DOMElement* written = digest.toElement(made.doc);
    made.doc->getDocumentElement()->appendChild(written);
    const string text = etest::Serialise(made.doc);

    Parsed parsed("XML:" + text);
    ASSERT_TRUE(parsed.ok) << text;
    // The root's only child is the written Digest, and its children are the parts checked below.
    const std::vector<DOMElement*> parts = ChildElements(ChildElements(parsed.root()).front());
    // The three parts are Transforms, DigestMethod and DigestValue; only the first two are checked
    // by name.
    ASSERT_EQ(parts.size(), 3u) << text;
    EXPECT_EQ(Name(parts[0]), kDSName + "ds:Transforms");
    EXPECT_EQ(ChildElements(parts[0]).size(), 2u);
    EXPECT_EQ(Name(parts[1]), kDSName + "ds:DigestMethod");
    // The copy belongs to the new document; the source is untouched.
    EXPECT_NE(written->getFirstChild(), transforms);
    EXPECT_EQ(transforms->getOwnerDocument(), source.doc());
    EXPECT_EQ(ChildElements(transforms).size(), 2u);
}

TEST(DigestWrite, OnlyTwentyBytesAreADigest) {
    // Sizes both below and above 20 are tried, including zero.
    for (std::size_t size : {0u, 16u, 19u, 21u, 32u}) {
        const std::vector<unsigned char> bytes(size, 1);
        EXPECT_EQ(Outcome([&] { TimeStampRequest request(bytes); }),
                  Thrown("Digest is not 20 bytes"))
            << size;
        Digest digest(tstest::kSha1Uri, Sha1("abc"));
        // A rejected setDigest must leave the digest and its base64 text exactly as they were
        // before the call.
        EXPECT_EQ(Outcome([&] { digest.setDigest(bytes); }), Thrown("Digest is not 20 bytes"));
        EXPECT_EQ(digest.getDigest(), Sha1("abc"));
        EXPECT_EQ(digest.getDigest64(), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    }
}

// ---------------------------------------------------------------------------------------
// Nonces

TEST(Nonce, DecimalDigitsAndDistinct) {
    const std::regex shape("[0-9]{2,20}");
    std::set<string> seen;
    TimeStampRequest request(Sha1("abc"));
    // 2000 nonces from one request must all match the shape, be returned by getNonce and be
    // unique.
    for (int i = 0; i < 2000; ++i) {
        const string nonce = request.setNonce();
        EXPECT_TRUE(std::regex_match(nonce, shape)) << nonce;
        EXPECT_EQ(request.getNonce(), nonce);
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(Nonce, DoesNotFollowTheCLibraryGenerator) {
    // Seeded alike, the C library's generator repeats itself; a nonce must not.
    TimeStampRequest request(Sha1("abc"));
    // Reseeding with the same value before each call means two equal nonces would show they come
    // from rand.
    std::srand(1);
    const string first = request.setNonce();
    std::srand(1);
    const string second = request.setNonce();
    EXPECT_NE(first, second);
    std::srand(1);
    // Two rand values joined are also ruled out as the source of the first nonce.
    const string fromRand = std::to_string(std::rand()) + std::to_string(std::rand());
    EXPECT_NE(first, fromRand);
}

// ---------------------------------------------------------------------------------------
// The exception's text

struct MessageCase {
    const char* name;
    string message;  // given to the exception; "<null>" for a null pointer
    string text;
};

const MessageCase kMessageCases[] = {
    {"Short", "Namespace wrong", "Namespace wrong"},
    {"Empty", "", ""},
    {"Null", "<null>", ""},
    {"NinetyEight", string(98, 'a'), string(98, 'a')},
    {"CutToNinetyEight", string(97, 'b') + "cdef", string(97, 'b') + "c"},
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class ExceptionText : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ExceptionText, HoldsAtMost98Characters) {
    const MessageCase& c = GetParam();
    // The "<null>" marker is turned into a null pointer, which must give empty text.
    const XMLTimeStampException e(c.message == "<null>" ? nullptr : c.message.c_str());
    EXPECT_EQ(string(e.toString()), c.text);
    // The copy must hold the same text, so copying keeps the limit and the null handling.
    const XMLTimeStampException copy = e;
    EXPECT_EQ(string(copy.toString()), c.text);
}

INSTANTIATE_TEST_SUITE_P(Messages, ExceptionText, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return string(info.param.name); });

}  // namespace
