/*
 * Tests processXMLNodes, which walks a ';'-separated path over an element tree, marks the chosen
 * elements with generated Ids and adds a reference to each on a signature. In the cases, each
 * number descends into that child element, "X" marks the current element, and after a mark the
 * walk starts again from its start node. A table of PathCase rows drives one parameterised test.
 * RunPath sets up the start node each form uses, runs the path, signs with an HMAC key, and reads
 * back the marks, references, digest methods and Signature parent; the result must also verify
 * from its serialised text. Separate tests cover a counter shared by several calls, a custom Id
 * attribute name, and the exceptions raised for entity content and for an invalid attribute name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGObject.hpp>

#include "engine/QvexCode.h"
#include "engine/XmlTestUtil.h"

namespace {

using etest::Parsed;
using etest::Utf8;
using etest::Xml;
using std::string;
using std::vector;

// Comments and text are not counted; <c>'s second child element comes from an entity.
const char kFixture[] =
    "<!DOCTYPE root [<!ENTITY ent \"<e1/>\">]>\n"
    "<root>\n"
    "  <a><a1/><a2><a21/></a2><a3/></a>\n"
    "  <!-- not an element -->\n"
    "  <b>text</b>\n"
    "  <c><c1/>&ent;</c>\n"
    "</root>";

// The same without the entity, for the enveloping form: an entity reference imported into
// the signature document loses its content.
const char kPlainFixture[] =
    "<root>\n"
    "  <a><a1/><a2><a21/></a2><a3/></a>\n"
    "  <!-- not an element -->\n"
    "  <b>text</b>\n"
    "  <c><c1/><e1/></c>\n"
    "</root>";

// Shared by signing in RunPath and by VerifyText, so the HMAC over each outcome can be checked.
const char kSecret[] = "node-path-secret";

// Passed as the form argument of processXMLNodes; 0 sets none of the form options, and
// NoFormMarksNothing expects no mark and no reference.
constexpr int32_t kNone = 0;
constexpr int32_t kDetached = QVEX_OPTION_DETACHED;
constexpr int32_t kEnveloped = QVEX_OPTION_ENVELOPED;
constexpr int32_t kEnveloping = QVEX_OPTION_ENVELOPING;

// One row of the table: the form, path and caller's Id list to run, followed by what
// processXMLNodes should return and what the signed document should contain.
struct PathCase {
    const char* name;
    int32_t form;  // outputType
    const char* path;
    const char* ids;  // the caller's Id list
    bool ok;
    // Read from every element that carries the Id attribute, in document order; this is why
    // "root=data2" comes before "a=data1" in the enveloping cases even though a was marked first.
    vector<string> marked;        // "element=Id" in document order
    // An empty URI is written as "\"\"" so that a whole-document reference still shows; transforms
    // follow as the short names TransformName gives.
    vector<string> references;    // URI, then the transforms
    // nullptr skips the check; only the enveloped rows move the Signature, so only they name a
    // parent.
    const char* signatureParent;  // enveloped: where the Signature went
};

// Lets GoogleTest print a failing case by its name rather than by its bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

// In the enveloping form the walk starts at the Object that holds <root>, one level up.
const PathCase kPathCases[] = {
    // Detached: Ids and plain references; the root cannot be marked.
    {"DetachedFirstChild", kDetached, "0;X;", "", true, {"a=data1"}, {"#data1"}, nullptr},
    {"DetachedMoveThenMark", kDetached, "0;1;X;", "", true, {"a2=data1"}, {"#data1"}, nullptr},
    {"DetachedTwoMarksRestartAtTheRoot",
     kDetached,
     "1;X;0;X;",
     "first;second",
     true,
     {"a=second", "b=first"},
     {"#first", "#second"},
     nullptr},
    {"DetachedThreeLevels", kDetached, "0;0;X;", "", true, {"a1=data1"}, {"#data1"}, nullptr},
    {"DetachedLowerCaseXIsZero", kDetached, "x;X;", "", true, {"a=data1"}, {"#data1"}, nullptr},
    {"DetachedIdsPastTheList",
     kDetached,
     "0;X;1;X;2;X;",
     "only",
     true,
     {"a=only", "b=data2", "c=data3"},
     {"#only", "#data2", "#data3"},
     nullptr},
    {"DetachedTextAfterLastTokenIgnored",
     kDetached,
     "0;X;1",
     "",
     true,
     {"a=data1"},
     {"#data1"},
     nullptr},
    {"DetachedEmptyTokenEndsTheWalk", kDetached, "0;;1;X;", "", true, {}, {}, nullptr},
    {"DetachedEmptyPath", kDetached, "", "", true, {}, {}, nullptr},
    {"DetachedRootFails", kDetached, "X;", "", false, {}, {}, nullptr},
    {"DetachedPastLastSiblingFails", kDetached, "5;X;", "", false, {}, {}, nullptr},
    {"DetachedHugeMoveFails", kDetached, "99999999999999999999;X;", "", false, {}, {}, nullptr},
    {"DetachedNegativeMoveStays", kDetached, "-3;X;", "", true, {"a=data1"}, {"#data1"}, nullptr},
    {"DetachedBelowALeafFails", kDetached, "0;2;0;X;", "", false, {}, {}, nullptr},
    {"DetachedFailureKeepsEarlierMarks",
     kDetached,
     "0;X;5;X;",
     "",
     false,
     {"a=data1"},
     {"#data1"},
     nullptr},
    {"DetachedTrailingMoveOffTheTreeFails",
     kDetached,
     "0;X;7;",
     "",
     false,
     {"a=data1"},
     {"#data1"},
     nullptr},
    // Enveloped: the whole document or Ids, with both transforms; the Signature goes where
    // the walk ends.
    {"EnvelopedRoot", kEnveloped, "X;", "", true, {}, {"\"\" enveloped c14n"}, "root"},
    {"EnvelopedEmptyPath", kEnveloped, "", "", true, {}, {}, "root"},
    {"EnvelopedStaysOnTheMarkedElement",
     kEnveloped,
     "0;X;1;X;",
     "",
     true,
     {"a=data1", "b=data2"},
     {"#data1 enveloped c14n", "#data2 enveloped c14n"},
     "b"},
    {"EnvelopedPathPlacesTheSignature", kEnveloped, "0;1;", "", true, {}, {}, "a2"},
    {"EnvelopedFailureLeavesTheSignatureAtTheRoot", kEnveloped, "5;X;", "", false, {}, {}, "root"},
    {"EnvelopedWalkOffTheTreeLeavesTheSignatureAtTheRoot",
     kEnveloped,
     "5;",
     "",
     false,
     {},
     {},
     "root"},
    {"EnvelopedBelowALeafLeavesTheSignatureAtTheRoot",
     kEnveloped,
     "0;0;0;0;",
     "",
     false,
     {},
     {},
     "root"},
    // Enveloping: Ids and plain references; after a mark the walk restarts at the Object.
    {"EnvelopingObject", kEnveloping, "X;", "obj", true, {"Object=obj"}, {"#obj"}, nullptr},
    {"EnvelopingDocumentElement",
     kEnveloping,
     "0;X;",
     "",
     true,
     {"root=data1"},
     {"#data1"},
     nullptr},
    {"EnvelopingMarkThenObject",
     kEnveloping,
     "0;0;X;X;",
     "",
     true,
     {"Object=data2", "a=data1"},
     {"#data1", "#data2"},
     nullptr},
    {"EnvelopingMarkThenDocumentElement",
     kEnveloping,
     "0;0;X;0;X;",
     "",
     true,
     {"root=data2", "a=data1"},
     {"#data1", "#data2"},
     nullptr},
    // No form: nothing is marked.
    {"NoFormMarksNothing", kNone, "0;X;1;X;", "", true, {}, {}, nullptr},
};

struct Outcome {
    bool ok = false;
    vector<string> marked;
    vector<string> references;
    // One DigestMethod Algorithm for each DigestMethod found under a Reference; the test expects
    // exactly one SHA-256 entry per reference.
    vector<string> digests;
    // Local name of the Signature's parent after the run, or "(none)" if it has no parent; the
    // enveloping path leaves it empty.
    string signatureParent;
    string xml;  // the signed document
};

// Shortens only the two transforms the enveloped form adds; any other algorithm is kept in full so
// that an unexpected transform shows in the failure text.
string TransformName(const string& algorithm) {
    if (algorithm == "http://www.w3.org/2000/09/xmldsig#enveloped-signature") return "enveloped";
    if (algorithm == "http://www.w3.org/TR/2001/REC-xml-c14n-20010315") return "c14n";
    return algorithm;
}

vector<xercesc::DOMElement*> Elements(xercesc::DOMNode* under, const char* ns,
                                      const char* localName) {
    // getElementsByTagNameNS is declared on DOMDocument and DOMElement but not on DOMNode, so the
    // node type chooses the cast; under an element only its descendants are searched.
    xercesc::DOMNodeList* list =
        under->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE
            ? static_cast<xercesc::DOMDocument*>(under)->getElementsByTagNameNS(
                  Xml(ns).c_str(), Xml(localName).c_str())
            : static_cast<xercesc::DOMElement*>(under)->getElementsByTagNameNS(
                  Xml(ns).c_str(), Xml(localName).c_str());
    vector<xercesc::DOMElement*> elements;
    // Copies the list into a vector so callers can use range-for and keep the pointers.
    for (XMLSize_t i = 0; i < list->getLength(); ++i) {
        elements.push_back(static_cast<xercesc::DOMElement*>(list->item(i)));
    }
    return elements;
}

// What the signature says about its references, read from its DOM.
void ReadReferences(xercesc::DOMDocument* doc, Outcome& outcome) {
    const char* dsig = "http://www.w3.org/2000/09/xmldsig#";
    for (xercesc::DOMElement* reference : Elements(doc, dsig, "Reference")) {
        // A Reference without a URI attribute shows as "(no URI)", so it cannot be mistaken for an
        // empty URI, which becomes "\"\"" just below.
        string text = reference->hasAttribute(Xml("URI").c_str())
                          ? Utf8(reference->getAttribute(Xml("URI").c_str()))
                          : "(no URI)";
        if (text.empty()) text = "\"\"";
        // Transform names are appended in document order, for example "#data1 enveloped c14n".
        for (xercesc::DOMElement* transform : Elements(reference, dsig, "Transform")) {
            text += " " + TransformName(Utf8(transform->getAttribute(Xml("Algorithm").c_str())));
        }
        outcome.references.push_back(text);
        for (xercesc::DOMElement* digest : Elements(reference, dsig, "DigestMethod")) {
            outcome.digests.push_back(Utf8(digest->getAttribute(Xml("Algorithm").c_str())));
        }
    }
}

void ReadMarks(xercesc::DOMDocument* doc, const string& idAttribute, Outcome& outcome) {
    // "*" for both namespace and local name matches every element, including those of the
    // Signature and the Object; getAttribute returns an empty string for a missing attribute, so
    // the check on the first character skips unmarked elements.
    for (xercesc::DOMElement* element : Elements(doc, "*", "*")) {
        const XMLCh* id = element->getAttribute(Xml(idAttribute).c_str());
        if (*id != 0) outcome.marked.push_back(Utf8(element->getLocalName()) + "=" + Utf8(id));
    }
}

// Runs `path` in the form of `c` over the fixture as the signing operation sets it up,
// then signs with HMAC-SHA256 references and returns what came out.
Outcome RunPath(const PathCase& c, const string& idAttribute = "Id") {
    Outcome outcome;
    // The enveloping form imports the input into another document, and an imported entity
    // reference loses its content, so that form reads the fixture without the entity.
    Parsed input(string("XML:") + (c.form == kEnveloping ? kPlainFixture : kFixture));
    EXPECT_TRUE(input.ok);
    etest::Signature signature;
    // The signature must resolve "#..." references through the same attribute name the walk
    // writes, otherwise signing under "wsuId" would not find the marked elements.
    signature->registerIdAttributeName(Xml(idAttribute).c_str());
    signature->setIdByAttributeName(true);
    // Hands out the caller's Ids in order; DetachedIdsPastTheList shows that once the list runs
    // out, Ids fall back to "data" plus the counter.
    IDGenerator ids(c.ids);
    // Numbers the generated Ids; it is passed by reference so that several paths of one operation
    // continue the same sequence.
    int counter = 0;
    const XMLCh* sha256 = DSIGConstants::s_unicodeStrURISHA256;

    if (c.form == kEnveloping) {
        // A signature document whose Object holds the input, as the enveloping form builds it.
        xercesc::DOMImplementation* implementation =
            xercesc::DOMImplementationRegistry::getDOMImplementation(Xml("Core").c_str());
        // A fresh document whose placeholder ROOT element is replaced by the blank Signature just
        // below; the replaced node is released at once because replaceChild hands it back.
        xercesc::DOMDocument* doc =
            implementation->createDocument(nullptr, Xml("ROOT").c_str(), nullptr);
        // With the "ds" prefix, as signing sets it: the input keeps no default namespace.
        signature->setDSIGNSPrefix(Xml("ds").c_str());
        xercesc::DOMElement* signatureElement = signature->createBlankSignature(
            doc, DSIGConstants::s_unicodeStrURIC14N_NOC, DSIGConstants::s_unicodeStrURIHMAC_SHA256);
        doc->replaceChild(signatureElement, doc->getDocumentElement())->release();
        // The input goes into an Object of the signature, and the walk starts at that Object, so
        // "X;" marks the Object and "0;" reaches <root>.
        DSIGObject* object = signature->appendObject();
        auto* objectElement = const_cast<xercesc::DOMElement*>(object->getElement());
        objectElement->appendChild(doc->importNode(input.root(), true));
        outcome.ok = processXMLNodes(idAttribute, c.form, doc, c.path, signature.get(), nullptr,
                                     objectElement, counter, sha256, ids);
        signature->setSigningKey(etest::HmacKey(kSecret));
        signature->sign();
        ReadMarks(doc, idAttribute, outcome);
        ReadReferences(doc, outcome);
        outcome.xml = etest::Serialise(doc);
        // This document was created here and is released here; the parsed input keeps its own
        // document.
        doc->release();
        return outcome;
    }

    // The detached and enveloped forms mark the parsed document itself, starting at its document
    // element.
    xercesc::DOMDocument* doc = input.doc();
    xercesc::DOMElement* signatureElement = signature->createBlankSignature(
        doc, DSIGConstants::s_unicodeStrURIC14N_NOC, DSIGConstants::s_unicodeStrURIHMAC_SHA256);
    // Only the enveloped form passes the Signature element, which the cases expect to end where
    // the walk ends (root, b, a2) or at root when the path fails.
    outcome.ok = processXMLNodes(idAttribute, c.form, doc, c.path, signature.get(),
                                 c.form == kEnveloped ? signatureElement : nullptr, input.root(),
                                 counter, sha256, ids);
    // The detached form puts the Signature at the end of the document element itself.
    if (c.form != kEnveloped) input.root()->appendChild(signatureElement);
    // Read before signing so it reflects only what the walk did; for the other forms the append
    // above makes this the document element.
    xercesc::DOMNode* parent = signatureElement->getParentNode();
    outcome.signatureParent = parent == nullptr ? "(none)" : Utf8(parent->getLocalName());
    // Signing comes after the walk, so every reference the path added gets its digest and
    // verifies.
    signature->setSigningKey(etest::HmacKey(kSecret));
    signature->sign();
    ReadMarks(doc, idAttribute, outcome);
    ReadReferences(doc, outcome);
    outcome.xml = etest::Serialise(doc);
    return outcome;
}

// Fixture type for the table-driven test; it adds nothing to TestWithParam.
class ProcessXMLNodesTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ProcessXMLNodesTest, MarksElementsAndReferencesThem) {
    const PathCase& c = GetParam();
    const Outcome outcome = RunPath(c);

    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.marked, c.marked);
    EXPECT_EQ(outcome.references, c.references);
    // RunPath hands processXMLNodes the SHA-256 URI, so each reference must carry exactly that
    // digest method.
    EXPECT_EQ(outcome.digests,
              vector<string>(c.references.size(), "http://www.w3.org/2001/04/xmlenc#sha256"));
    if (c.signatureParent != nullptr) {
        EXPECT_EQ(outcome.signatureParent, c.signatureParent);
    }
    // What the path made must verify once the document has been written and read again.
    if (!outcome.references.empty()) {
        // Verifies the serialised text again with "Id", so the marks must survive being written
        // out and parsed once more, not only exist in the DOM.
        EXPECT_TRUE(etest::VerifyText(outcome.xml, kSecret, "Id", nullptr)) << outcome.xml;
    }
}

// Names each instance after its row, so row names must be unique and valid in a test name.
INSTANTIATE_TEST_SUITE_P(Paths, ProcessXMLNodesTest, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                             return string(info.param.name);
                         });

// The paths of one operation draw consecutive Ids through one counter.
TEST(ProcessXMLNodes, PathsOfOneOperationShareTheIdCounter) {
    // These tests sign with SHA-1 and do not sign or verify; they check only the marks, the
    // counter and the exceptions.
    Parsed input(string("XML:") + kFixture);
    ASSERT_TRUE(input.ok);
    etest::Signature signature;
    signature->createBlankSignature(input.doc(), DSIGConstants::s_unicodeStrURIC14N_NOC,
                                    DSIGConstants::s_unicodeStrURIHMAC_SHA1);
    IDGenerator ids("");
    int counter = 0;

    // Trace: "0;X;" marks a as data1, "1;X;" marks b as data2, and "2;X;0;0;X;" marks c as data3,
    // then starts again from root and goes 0, 0 to a1, which becomes data4.
    for (const char* path : {"0;X;", "1;X;", "2;X;0;0;X;"}) {
        EXPECT_TRUE(processXMLNodes("Id", kDetached, input.doc(), path, signature.get(), nullptr,
                                    input.root(), counter, DSIGConstants::s_unicodeStrURISHA1,
                                    ids));
    }

    // Four marks across the three calls, so the shared counter ends at 4 rather than resetting at
    // each call.
    EXPECT_EQ(counter, 4);
    Outcome outcome;
    ReadMarks(input.doc(), "Id", outcome);
    // Listed in document order, so a1 sits between a and b although it was marked last.
    EXPECT_EQ(outcome.marked, (vector<string>{"a=data1", "a1=data4", "b=data2", "c=data3"}));
}

TEST(ProcessXMLNodes, WritesIdsUnderTheGivenAttributeName) {
    // Only the form, path and Ids of this row are used; the checks below replace its expectations.
    const PathCase c{"", kDetached, "0;X;2;X;", "", true, {}, {}, nullptr};
    const Outcome outcome = RunPath(c, "wsuId");

    EXPECT_EQ(outcome.marked, (vector<string>{"a=data1", "c=data2"}));
    // The leading space keeps "wsuId=" from matching, so this checks only that no attribute named
    // Id was written.
    EXPECT_EQ(outcome.xml.find(" Id="), string::npos);
    EXPECT_TRUE(etest::VerifyText(outcome.xml, kSecret, "wsuId", nullptr)) << outcome.xml;
}

// The walk sees the elements an entity brings, but they are read-only: none can carry an Id.
TEST(ProcessXMLNodes, RaisesWhenMarkingAnElementOfAnEntity) {
    Parsed input(string("XML:") + kFixture);
    ASSERT_TRUE(input.ok);
    etest::Signature signature;
    signature->createBlankSignature(input.doc(), DSIGConstants::s_unicodeStrURIC14N_NOC,
                                    DSIGConstants::s_unicodeStrURIHMAC_SHA1);
    IDGenerator ids("");
    int counter = 0;

    try {
        // "2;1;" reaches the second child element of <c>, the <e1/> that &ent; brings; its
        // read-only DOM makes setting the Id attribute throw.
        processXMLNodes("Id", kDetached, input.doc(), "2;1;X;", signature.get(), nullptr,
                        input.root(), counter, DSIGConstants::s_unicodeStrURISHA1, ids);
        // Reached only if the walk returned instead of throwing.
        ADD_FAILURE() << "no exception";
    } catch (const xercesc::DOMException& e) {
        EXPECT_EQ(e.code, xercesc::DOMException::NO_MODIFICATION_ALLOWED_ERR);
    }
}

TEST(ProcessXMLNodes, RaisesForAnIdAttributeNameThatIsNoName) {
    Parsed input(string("XML:") + kFixture);
    ASSERT_TRUE(input.ok);
    etest::Signature signature;
    signature->createBlankSignature(input.doc(), DSIGConstants::s_unicodeStrURIC14N_NOC,
                                    DSIGConstants::s_unicodeStrURIHMAC_SHA1);
    IDGenerator ids("");
    int counter = 0;

    // "not a name" contains spaces and so is not a valid XML name; creating the attribute must
    // throw a DOMException.
    EXPECT_THROW(
        processXMLNodes("not a name", kDetached, input.doc(), "0;X;", signature.get(), nullptr,
                        input.root(), counter, DSIGConstants::s_unicodeStrURISHA1, ids),
        xercesc::DOMException);
}

}  // namespace
