/*
 * Tests the lookup helpers of the timestamp protocol namespace. findTSNode is checked to return
 * the first element, in pre-order from and including its start node, whose namespace is the
 * protocol one and whose local name matches, whatever prefix is used. It searches only the subtree
 * and never attributes, treats null inputs as finding nothing, and handles a very deep tree.
 * getTSLocalName is checked to give a node's local name only when the node is in the protocol
 * namespace.
 */
#include <gtest/gtest.h>

#include <string>
#include <xercesc/dom/DOM.hpp>

#include "engine/XmlTestUtil.h"
#include "timestamp/TimeStampProtocol.h"
#include "timestamp/TimeStampTestUtil.h"

namespace {

using etest::Parsed;
using etest::Utf8;
using std::string;
using tstest::Fixture;
using xercesc::DOMElement;
using xercesc::DOMNode;

// The "mark" attribute of a found node, or "null".
string Mark(const DOMNode* node) {
    if (node == nullptr) return "null";
    if (node->getNodeType() != DOMNode::ELEMENT_NODE) return "not an element";
    return Utf8(static_cast<const DOMElement*>(node)->getAttribute(u"mark"));
}

// The element marked `mark` in the document, or null.
DOMElement* Marked(xercesc::DOMDocument* doc, const string& mark) {
    // "*" lists every element of the document in document order, so the first element carrying the
    // mark is returned.
    xercesc::DOMNodeList* all = doc->getElementsByTagName(u"*");
    for (XMLSize_t i = 0; i < all->getLength(); ++i) {
        DOMElement* e = static_cast<DOMElement*>(all->item(i));
        if (Utf8(e->getAttribute(u"mark")) == mark) return e;
    }
    return nullptr;
}

struct FindCase {
    const char* name;
    const char* xml;    // "{ts}" is the protocol namespace
    const char* start;  // mark of the element the search starts at
    const char* localName;
    const char* found;  // mark of the node found, or "null"
};

const FindCase kFindCases[] = {
    {"StartItself", "<ts:Nonce xmlns:ts='{ts}' mark='s'><ts:Nonce mark='c'/></ts:Nonce>", "s",
     "Nonce", "s"},
    {"DepthFirstBeforeLaterSibling",
     "<r xmlns:ts='{ts}' mark='s'><a><b><ts:Nonce mark='deep'/></b></a>"
     "<ts:Nonce mark='sibling'/></r>",
     "s", "Nonce", "deep"},
    {"FirstChildFirst",
     "<r xmlns:ts='{ts}' mark='s'><ts:Nonce mark='one'/><ts:Nonce mark='two'/></r>", "s", "Nonce",
     "one"},
    {"AnyPrefix", "<r mark='s'><p:Nonce xmlns:p='{ts}' mark='p'/></r>", "s", "Nonce", "p"},
    {"DefaultNamespace", "<r mark='s'><Nonce xmlns='{ts}' mark='d'/></r>", "s", "Nonce", "d"},
    {"OtherNamespaceSkipped",
     "<r xmlns:ts='{ts}' mark='s'><x:Nonce xmlns:x='urn:other' mark='x'/><Nonce mark='n'/>"
     "<ts:Nonce mark='t'/></r>",
     "s", "Nonce", "t"},
    {"LocalNameIsCaseSensitive", "<r xmlns:ts='{ts}' mark='s'><ts:nonce mark='l'/></r>", "s",
     "Nonce", "null"},
    {"AttributesAreNotSearched", "<r xmlns:ts='{ts}' mark='s' ts:Nonce='1'/>", "s", "Nonce",
     "null"},
    {"StaysInTheSubtree", "<r xmlns:ts='{ts}'><a mark='s'><b/></a><ts:Nonce mark='after'/></r>",
     "s", "Nonce", "null"},
    {"NoMatch", "<r xmlns:ts='{ts}' mark='s'><ts:Policy/></r>", "s", "Nonce", "null"},
};

void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }

class FindTSNode : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTSNode, FindsFirstInPreOrder) {
    const FindCase& c = GetParam();
    // Fixture swaps "{ts}" and "{ds}" for the real namespace URIs before parsing.
    Parsed parsed("XML:" + Fixture(c.xml));
    ASSERT_TRUE(parsed.ok) << c.xml;
    DOMElement* start = Marked(parsed.doc(), c.start);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(Mark(findTSNode(start, c.localName)), c.found);
    // The same search through the overload taking a Xerces string, which must give the same node.
    EXPECT_EQ(Mark(findTSNode(start, etest::Xml(c.localName).c_str())), c.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindTSNode, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return string(info.param.name); });

TEST(FindTSNodeEdges, NullInputsFindNothing) {
    Parsed parsed("XML:" + Fixture("<ts:Nonce xmlns:ts='{ts}'/>"));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(findTSNode(nullptr, "Nonce"), nullptr);
    // The cast picks the Xerces-string overload for the null name.
    EXPECT_EQ(findTSNode(parsed.root(), static_cast<const XMLCh*>(nullptr)), nullptr);
    // From the document node the whole tree is searched.
    EXPECT_EQ(findTSNode(parsed.doc(), "Nonce"), parsed.root());
}

TEST(FindTSNodeEdges, DeepTreeIsSearchedWithoutRecursion) {
    // Built through the DOM: the parser itself slows down with depth.
    Parsed parsed("XML:" + Fixture("<r xmlns:ts='{ts}'><ts:Nonce mark='late'/></r>"));
    ASSERT_TRUE(parsed.ok);
    // The chain starts before the existing "late" Nonce, so a pre-order search must reach "bottom"
    // first.
    DOMNode* bottom = parsed.root()->insertBefore(parsed.doc()->createElement(u"n"),
                                                  parsed.root()->getFirstChild());
    // 500000 nested elements make a depth at which the test expects a search that recursed per
    // level to fail, while a loop still finishes.
    for (int i = 0; i < 500000; ++i)
        bottom = bottom->appendChild(parsed.doc()->createElement(u"n"));
    DOMElement* nonce = parsed.doc()->createElementNS(kTSProtocolNamespace, u"ts:Nonce");
    nonce->setAttribute(u"mark", u"bottom");
    bottom->appendChild(nonce);
    EXPECT_EQ(Mark(findTSNode(parsed.root(), "Nonce")), "bottom");
    // A name found nowhere makes the search walk the whole chain and still return null.
    EXPECT_EQ(Mark(findTSNode(parsed.root(), "Policy")), "null");
}

struct LocalNameCase {
    const char* name;
    const char* xml;        // the node examined is the root element, or its attribute "a" / "ts:a"
    const char* attribute;  // "" for the element
    const char* localName;  // "<null>" when there is none
};

const LocalNameCase kLocalNameCases[] = {
    {"ProtocolElement", "<ts:TimeStampInfo xmlns:ts='{ts}'/>", "", "TimeStampInfo"},
    {"DefaultNamespaceElement", "<CreationTime xmlns='{ts}'/>", "", "CreationTime"},
    {"OtherNamespace", "<ds:Signature xmlns:ds='{ds}'/>", "", "<null>"},
    {"NoNamespace", "<TimeStampInfo/>", "", "<null>"},
    {"SimilarNamespace", "<ts:Nonce xmlns:ts='{ts}/'/>", "", "<null>"},
    {"ProtocolAttribute", "<r xmlns:ts='{ts}' ts:a='1'/>", "ts:a", "a"},
    // An attribute without prefix is in no namespace, whatever the default namespace.
    {"PlainAttribute", "<r xmlns='{ts}' a='1'/>", "a", "<null>"},
};

void PrintTo(const LocalNameCase& c, std::ostream* out) { *out << c.name; }

class TSLocalName : public ::testing::TestWithParam<LocalNameCase> {};

TEST_P(TSLocalName, OnlyInTheProtocolNamespace) {
    const LocalNameCase& c = GetParam();
    Parsed parsed("XML:" + Fixture(c.xml));
    ASSERT_TRUE(parsed.ok);
    const DOMNode* node = parsed.root();
    // An empty attribute field means the root element itself is examined.
    if (*c.attribute != '\0')
        node = parsed.root()->getAttributeNode(etest::Xml(c.attribute).c_str());
    ASSERT_NE(node, nullptr);
    const XMLCh* name = getTSLocalName(node);
    EXPECT_EQ(name == nullptr ? string("<null>") : Utf8(name), c.localName);
}

INSTANTIATE_TEST_SUITE_P(Nodes, TSLocalName, ::testing::ValuesIn(kLocalNameCases),
                         [](const auto& info) { return string(info.param.name); });

TEST(TSLocalNameEdges, NullHasNone) { EXPECT_EQ(getTSLocalName(nullptr), nullptr); }

}  // namespace
