// The XAdES reader over small documents: a well-formed XAdES-T structure and variants that
// each break one rule, the iterators it walks with, and the shared environment.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xsec/dsig/DSIGConstants.hpp>

#include "crypto/mac/PlatformMac.h"
#include "engine/XmlTestUtil.h"
#include "xades/Env.h"
#include "xades/Exception.h"
#include "xades/Iterator.h"
#include "xades/QualifyingProps.h"
#include "xades/Signature.h"
#include "xades/SignatureTimeStamp.h"
#include "xades/XAdESConstants.h"

namespace {

using etest::Utf8;
using etest::Xml;
using std::string;
using xercesc::DOMElement;

// A signature with one signature timestamp; each variant below changes one piece.
const string kHashDataInfo = "<xds:HashDataInfo uri=\"#SP\"/>";
// The token is a ds:Signature carrying Id "TimeStampToken"; WellFormedStructureIsKept finds it by
// that Id once LocateTimeStampSig has run.
const string kXMLTimeStamp =
    "<xds:XMLTimeStamp><ds:Signature Id=\"TimeStampToken\">"
    "<ds:SignatureValue>dG9rZW4=</ds:SignatureValue></ds:Signature></xds:XMLTimeStamp>";
// HashDataInfo comes before XMLTimeStamp with nothing between them; the cases that swap them or
// insert another element expect kNoHashDataInfo and kNoXMLTimeStamp.
const string kTimeStamp =
    "<xds:SignatureTimeStamp>" + kHashDataInfo + kXMLTimeStamp + "</xds:SignatureTimeStamp>";
// The timestamp sits in UnsignedSignatureProperties inside UnsignedProperties; the cases that drop
// or double either wrapper each expect their own exception code.
const string kUnsigned = "<xds:UnsignedProperties><xds:UnsignedSignatureProperties>" + kTimeStamp +
                         "</xds:UnsignedSignatureProperties></xds:UnsignedProperties>";
// Target "#S1" names the Id set in kOpen, and SignedProperties carries the Id "SP" that the
// HashDataInfo uri refers to.
const string kProperties =
    "<xds:QualifyingProperties Target=\"#S1\"><xds:SignedProperties Id=\"SP\"/>" + kUnsigned +
    "</xds:QualifyingProperties>";
// This text occurs once in kDocument, so Replace on kSignatureValue always hits the outer value
// and never the token's.
const string kSignatureValue = "<ds:SignatureValue>c2lnbmF0dXJl</ds:SignatureValue>";
// Both prefixes are declared on the root, so every fragment below can use ds: and xds: without its
// own declaration; only this xds namespace is accepted, as "properties of another namespace"
// shows.
const string kOpen =
    "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
    "xmlns:xds=\"http://uri.etsi.org/01903/v1.1.1#\" Id=\"S1\">";
// The order is SignedInfo, SignatureValue, then one Object whose first and only child is
// QualifyingProperties.
const string kDocument = kOpen + "<ds:SignedInfo/>" + kSignatureValue + "<ds:Object>" +
                         kProperties + "</ds:Object></ds:Signature>";

// The first descendant of `element` with the namespace and local name, or null.
DOMElement* First(DOMElement* element, const XMLCh* namespaceUri, const XMLCh* localName) {
    // getElementsByTagNameNS searches all descendants in document order, so item(0) is the
    // outermost match before any nested one.
    xercesc::DOMNodeList* list = element->getElementsByTagNameNS(namespaceUri, localName);
    return list->getLength() == 0 ? nullptr : static_cast<DOMElement*>(list->item(0));
}

// Only the first occurrence is replaced; a missing `from` is recorded as a test failure and the
// text comes back unchanged, so a mistyped variant cannot silently test the well-formed document.
string Replace(string text, const string& from, const string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, string::npos) << from;
    if (at != string::npos) text.replace(at, from.size(), to);
    return text;
}

// The code and message LoadStructure raises over `document`; 0 when it raises nothing.
struct Outcome {
    // Stays 0 when LoadStructure returns normally, and message then stays empty.
    int code = 0;
    string message;
};

// The parsed document is handed back through `parsed` so the DOM outlives this call;
// TokenMustBeASignature reuses its root afterwards.
Outcome Load(const string& document, XAdES::Env& env, std::unique_ptr<etest::Parsed>& parsed) {
    parsed = std::make_unique<etest::Parsed>("XML:" + document);
    EXPECT_TRUE(parsed->ok) << document;
    // The document goes into the environment before the Signature is built; without it
    // LoadStructure raises kInternal (see MisuseRaisesInternalCode).
    env.SetDocument(parsed->doc());
    // This Signature lives only inside Load; callers that need the loaded structure build their
    // own over the same tree.
    XAdES::Signature signature(env, parsed->root());
    try {
        signature.LoadStructure();
    } catch (const XAdES::Exception& e) {
        // Only XAdES::Exception is caught; any other exception escapes and fails the test.
        return {e.Code(), e.Message()};
    }
    // The default Outcome means code 0 with an empty message.
    return {};
}

// Each row holds the expected code and message; only the kInvalidStructure rows expect
// kInvalidStructureMessage, while every other code comes with an empty message.
TEST(XAdESReader, StructureRules) {
    using E = XAdES::Exception;
    // Copied into a string so it compares with Outcome::message by value.
    const string invalid = XAdES::kInvalidStructureMessage;
    const struct {
        const char* name;
        string document;
        int code;
        string message;
    } cases[] = {
        {"well-formed", kDocument, 0, ""},
        {"comments and blanks between",
         Replace(Replace(kDocument, "<xds:UnsignedSignatureProperties>",
                         "\n <!-- note --> <xds:UnsignedSignatureProperties>\n "),
                 "<xds:HashDataInfo", "<!-- hash --> <xds:HashDataInfo"),
         0, ""},
        {"other prefixes",
         "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"S1\">"
         "<SignatureValue/><Object><q:QualifyingProperties "
         "xmlns:q=\"http://uri.etsi.org/01903/v1.1.1#\" "
         "Target=\"#S1\"><q:UnsignedProperties><q:UnsignedSignatureProperties>"
         "<q:SignatureTimeStamp><q:HashDataInfo/><q:XMLTimeStamp/></q:SignatureTimeStamp>"
         "</q:UnsignedSignatureProperties></q:UnsignedProperties></q:QualifyingProperties>"
         "</Object></Signature>",
         0, ""},
        // The signature value.
        {"no SignatureValue", Replace(kDocument, kSignatureValue, ""), E::kNoSignatureValue, ""},
        {"two SignatureValues",
         Replace(kDocument, kSignatureValue, kSignatureValue + kSignatureValue),
         E::kSeveralSignatureValues, ""},
        // Where the qualifying properties are.
        {"no Object", Replace(kDocument, "<ds:Object>" + kProperties + "</ds:Object>", ""),
         E::kNotXAdES, ""},
        {"QualifyingProperties not first in its Object",
         Replace(kDocument, "<ds:Object>", "<ds:Object><ds:Manifest/>"), E::kNotXAdES, ""},
        {"two QualifyingProperties in one Object",
         Replace(kDocument, "</ds:Object>", kProperties + "</ds:Object>"), E::kNotXAdES, ""},
        {"properties of another namespace",
         Replace(kDocument, "http://uri.etsi.org/01903/v1.1.1#",
                 "http://uri.etsi.org/01903/v1.3.2#"),
         E::kNotXAdES, ""},
        {"no Target", Replace(kDocument, " Target=\"#S1\"", ""), E::kInvalidStructure, invalid},
        {"empty Target", Replace(kDocument, "Target=\"#S1\"", "Target=\"\""), E::kInvalidStructure,
         invalid},
        {"Target of another signature", Replace(kDocument, "Target=\"#S1\"", "Target=\"#x\""),
         E::kInvalidStructure, invalid},
        {"signature without Id", Replace(kDocument, " Id=\"S1\"", ""), E::kInvalidStructure,
         invalid},
        {"two Objects with properties",
         Replace(kDocument, "</ds:Object></ds:Signature>",
                 "</ds:Object><ds:Object>" + kProperties + "</ds:Object></ds:Signature>"),
         E::kInvalidStructure, invalid},
        // Unsigned properties.
        {"no UnsignedProperties", Replace(kDocument, kUnsigned, ""), E::kNoUnsignedProperties, ""},
        {"two UnsignedProperties", Replace(kDocument, kUnsigned, kUnsigned + kUnsigned),
         E::kSeveralUnsignedProperties, ""},
        {"SignatureTimeStamp without UnsignedSignatureProperties",
         Replace(kDocument, kUnsigned,
                 "<xds:UnsignedProperties>" + kTimeStamp + "</xds:UnsignedProperties>"),
         E::kNoUnsignedSignatureProperties, ""},
        {"empty UnsignedProperties", Replace(kDocument, kUnsigned, "<xds:UnsignedProperties/>"),
         E::kNoUnsignedSignatureProperties, ""},
        {"two UnsignedSignatureProperties",
         Replace(kDocument, "</xds:UnsignedProperties>",
                 "<xds:UnsignedSignatureProperties/></xds:UnsignedProperties>"),
         E::kSeveralUnsignedSignatureProperties, ""},
        {"another property before the timestamp",
         Replace(kDocument, "<xds:UnsignedSignatureProperties>",
                 "<xds:UnsignedSignatureProperties><xds:CounterSignature/>"),
         E::kNoSignatureTimeStamp, ""},
        {"no timestamp", Replace(kDocument, kTimeStamp, ""), E::kNoSignatureTimeStamp, ""},
        // The first timestamp.
        {"no HashDataInfo", Replace(kDocument, kHashDataInfo, ""), E::kNoHashDataInfo, ""},
        {"XMLTimeStamp before HashDataInfo",
         Replace(kDocument, kHashDataInfo + kXMLTimeStamp, kXMLTimeStamp + kHashDataInfo),
         E::kNoHashDataInfo, ""},
        {"two HashDataInfo", Replace(kDocument, kHashDataInfo, kHashDataInfo + kHashDataInfo),
         E::kSeveralHashDataInfo, ""},
        {"another element between HashDataInfo and XMLTimeStamp",
         Replace(kDocument, "<xds:XMLTimeStamp>", "<xds:Other/><xds:XMLTimeStamp>"),
         E::kNoXMLTimeStamp, ""},
        {"no XMLTimeStamp", Replace(kDocument, kXMLTimeStamp, ""), E::kNoXMLTimeStamp, ""},
        {"two XMLTimeStamps",
         Replace(kDocument, "</xds:SignatureTimeStamp>",
                 "<xds:XMLTimeStamp/></xds:SignatureTimeStamp>"),
         E::kSeveralXMLTimeStamps, ""},
    };
    // Every case gets a fresh Env and parse, so nothing one document leaves in the environment
    // reaches the next.
    for (const auto& c : cases) {
        // Names the case in any failure message, since all rows run inside one test.
        SCOPED_TRACE(c.name);
        XAdES::Env env;
        std::unique_ptr<etest::Parsed> parsed;
        const Outcome outcome = Load(c.document, env, parsed);
        // A row expecting 0 checks that LoadStructure raised nothing at all.
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.message, c.message);
    }
}

// After a successful LoadStructure, the accessors expose the elements it found, one accessor per
// piece of the structure.
TEST(XAdESReader, WellFormedStructureIsKept) {
    XAdES::Env env;
    etest::Parsed parsed("XML:" + kDocument);
    ASSERT_TRUE(parsed.ok);
    env.SetDocument(parsed.doc());
    XAdES::Signature signature(env, parsed.root());
    signature.LoadStructure();
    // The Id comes from the Signature root in kOpen.
    EXPECT_EQ(signature.GetSignatureId(), "S1");
    // LoadStructure records the outer SignatureValue in the environment, not the token's.
    EXPECT_EQ(Utf8(env.GetSignatureValue()->getTextContent()), "c2lnbmF0dXJl");
    XAdES::QualifyingProps* properties = signature.GetQualifyingProps();
    ASSERT_NE(properties, nullptr);
    // The QualifyingProps object wraps the same element the signature reports.
    EXPECT_EQ(properties->GetElement(), signature.GetQualifyingPropertiesElement());
    // GetFirstSignatureTimeStamp gives the element, while GetSignatureTimeStamp gives the wrapper
    // object built over it.
    ASSERT_NE(properties->GetFirstSignatureTimeStamp(), nullptr);
    XAdES::SignatureTimeStamp* timeStamp = properties->GetSignatureTimeStamp();
    ASSERT_NE(timeStamp, nullptr);
    EXPECT_EQ(timeStamp->GetElement(), properties->GetFirstSignatureTimeStamp());
    // The uri attribute is read as written, without being resolved.
    EXPECT_EQ(Utf8(timeStamp->GetHashDataInfo()->getAttribute(u"uri")), "#SP");
    EXPECT_EQ(Utf8(timeStamp->GetXMLTimeStamp()->getLocalName()), "XMLTimeStamp");

    // The token's signature is recorded as checked, so that verification skips it.
    EXPECT_EQ(timeStamp->GetTimeStampSignature(), nullptr);
    // Locating the token is a separate step after LoadStructure.
    timeStamp->LocateTimeStampSig();
    DOMElement* token = timeStamp->GetTimeStampSignature();
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(Utf8(token->getAttribute(u"Id")), "TimeStampToken");
    // Only the token is pushed onto the environment's stack; the outer signature is not, and a
    // null element is answered with false.
    EXPECT_TRUE(env.IsElementInStack(token));
    EXPECT_FALSE(env.IsElementInStack(parsed.root()));
    EXPECT_FALSE(env.IsElementInStack(nullptr));
}

// LoadStructure accepts an XMLTimeStamp whose first content is not a ds:Signature; only
// LocateTimeStampSig rejects it, with kInvalidStructure and an empty message.
TEST(XAdESReader, TokenMustBeASignature) {
    const struct {
        const char* name;
        string xmlTimeStamp;
    } cases[] = {
        {"another element", "<xds:XMLTimeStamp><xds:Other/><ds:Signature/></xds:XMLTimeStamp>"},
        {"empty", "<xds:XMLTimeStamp>text</xds:XMLTimeStamp>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const string document = Replace(kDocument, kXMLTimeStamp, c.xmlTimeStamp);
        XAdES::Env env;
        std::unique_ptr<etest::Parsed> parsed;
        // This shows the structure pass itself accepts both documents.
        ASSERT_EQ(Load(document, env, parsed).code, 0);
        // Load's Signature is gone by now, so a second one is built over the same environment and
        // tree and loaded again.
        XAdES::Signature signature(env, parsed->root());
        signature.LoadStructure();
        try {
            // The chain relies on LoadStructure having succeeded, which guarantees both objects
            // are non-null.
            signature.GetQualifyingProps()->GetSignatureTimeStamp()->LocateTimeStampSig();
            // Reached only if LocateTimeStampSig returns normally.
            ADD_FAILURE() << "no exception";
        } catch (const XAdES::Exception& e) {
            EXPECT_EQ(e.Code(), XAdES::Exception::kInvalidStructure);
            EXPECT_EQ(e.Message(), "");
        }
    }
}

// What the reader needs from its caller is missing: code 100 naming the step.
TEST(XAdESReader, MisuseRaisesInternalCode) {
    // One parse serves all cases, because each case builds its own Env and only the environment's
    // inputs differ.
    etest::Parsed parsed("XML:" + kDocument);
    ASSERT_TRUE(parsed.ok);
    // Finds the outer SignatureTimeStamp, the one SignatureTimeStamp::Load is given directly.
    DOMElement* timeStampElement = First(parsed.root(), XAdES::kNamespace, u"SignatureTimeStamp");
    ASSERT_NE(timeStampElement, nullptr);
    // In document order the outer SignatureValue comes before the token's, so First returns the
    // outer one.
    DOMElement* signatureValue =
        First(parsed.root(), DSIGConstants::s_unicodeStrURIDSIG, u"SignatureValue");

    // Each flag says whether the case supplies that input to the environment or to the timestamp.
    struct Setup {
        bool document;
        bool signatureValue;
        bool element;
    };
    const struct {
        const char* name;
        Setup setup;
        bool throughSignature;  // XAdES::Signature::LoadStructure, else SignatureTimeStamp::Load
        // The step name carried in the exception's message.
        const char* message;
    } cases[] = {
        {"signature without document", {false, true, true}, true, "Signature::Verify"},
        {"timestamp without document", {false, true, true}, false, "SignatureTimeStamp::Load"},
        {"timestamp without signature value",
         {true, false, true},
         false,
         "SignatureTimeStamp::Load"},
        {"timestamp without element", {true, true, false}, false, "SignatureTimeStamp::Load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XAdES::Env env;
        // Inputs left out are simply never set on this fresh Env.
        if (c.setup.document) env.SetDocument(parsed.doc());
        if (c.setup.signatureValue) env.SetSignatureValue(signatureValue);
        try {
            if (c.throughSignature) {
                // A temporary Signature is enough, because the call is expected to throw.
                XAdES::Signature(env, parsed.root()).LoadStructure();
            } else {
                // A null element stands for the "timestamp without element" case.
                XAdES::SignatureTimeStamp(env, c.setup.element ? timeStampElement : nullptr).Load();
            }
            ADD_FAILURE() << "no exception";
        } catch (const XAdES::Exception& e) {
            // Every misuse yields kInternal; only the message tells the failing step.
            EXPECT_EQ(e.Code(), XAdES::Exception::kInternal);
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// Each signature sets the prefix its digest needs, also when it has none.
TEST(XAdESReader, SignaturePrefixGoesToTheEnvironment) {
    // Three roots cover the ds prefix, no prefix (default namespace) and an unusual prefix.
    etest::Parsed prefixed("XML:" + kDocument);
    etest::Parsed plain("XML:<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>");
    etest::Parsed other("XML:<sig:Signature xmlns:sig=\"http://www.w3.org/2000/09/xmldsig#\"/>");
    ASSERT_TRUE(prefixed.ok && plain.ok && other.ok);
    XAdES::Env env;
    // Constructing the Signature, with no load, is what sets the prefix.
    XAdES::Signature first(env, prefixed.root());
    EXPECT_EQ(env.GetDSigPrefix(), "ds:");
    XAdES::Signature second(env, plain.root());
    // The empty prefix overwrites the earlier "ds:" rather than leaving it in place.
    EXPECT_EQ(env.GetDSigPrefix(), "");
    XAdES::Signature third(env, other.root());
    EXPECT_EQ(env.GetDSigPrefix(), "sig:");
}

// Iterators, over a parent whose children mix text, comments and elements of several
// namespaces.
TEST(XAdESIterator, WalksMatchingElements) {
    // Children in order: text, a comment, x:A n=1, o:A n=2, x:B n=3, x:A n=4; o is bound to a
    // different namespace from x.
    etest::Parsed parsed(
        "XML:<p xmlns:x=\"http://uri.etsi.org/01903/v1.1.1#\" xmlns:o=\"urn:other\">"
        " text <!-- c --><x:A n=\"1\"/><o:A n=\"2\"/><x:B n=\"3\"/><x:A n=\"4\"/></p>");
    ASSERT_TRUE(parsed.ok);
    DOMElement* root = parsed.root();
    // Turns an iterator result into its n attribute, with "null" standing for nullptr so failures
    // print readably.
    auto n = [](DOMElement* element) {
        return element == nullptr ? string("null") : Utf8(element->getAttribute(u"n"));
    };

    // Walks root's children, keeping only elements in XAdES::kNamespace named A and skipping text,
    // comments and o:A.
    XAdES::ChildIterator as(root, XAdES::kNamespace, u"A");
    EXPECT_EQ(n(as.Iterate()), "1");
    EXPECT_EQ(n(as.Iterate()), "4") << "o:A is of another namespace";
    // Once exhausted, the iterator keeps returning null until Reset.
    EXPECT_EQ(n(as.Iterate()), "null");
    // Reset starts the walk again from the first child.
    as.Reset();
    EXPECT_EQ(n(as.Iterate()), "1");

    // First element only, after text and a comment.
    XAdES::ChildIterator first(root, XAdES::kNamespace, u"A");
    EXPECT_EQ(n(first.EnforceFirst()), "1");
    // After a successful EnforceFirst, Iterate continues past that match, so the later x:A n=4 is
    // still found.
    EXPECT_EQ(n(first.Iterate()), "4") << "a second match anywhere after the first";
    XAdES::ChildIterator notFirst(root, XAdES::kNamespace, u"B");
    // x:A is the first element, so a B cannot come first.
    EXPECT_EQ(n(notFirst.EnforceFirst()), "null");
    // A failed EnforceFirst leaves the walk on the first element, so Iterate goes on from there
    // and finds x:B n=3.
    EXPECT_EQ(n(notFirst.Iterate()), "3") << "the walk stays on the first element";

    // Searches descendants, finding x:B n=3.
    DOMElement* b = First(root, XAdES::kNamespace, u"B");
    ASSERT_NE(b, nullptr);
    // A SiblingIterator looks at the elements after its start; x:A n=4 directly follows x:B, so
    // EnforceFirst succeeds.
    XAdES::SiblingIterator after(b, XAdES::kNamespace, u"A");
    EXPECT_EQ(n(after.EnforceFirst()), "4");
    // Starting from x:A n=1, the next element sibling is o:A, so x:B is not first and the result
    // is null.
    XAdES::SiblingIterator afterFirst(root->getFirstElementChild(), XAdES::kNamespace, u"B");
    EXPECT_EQ(n(afterFirst.EnforceFirst()), "null") << "o:A comes first";

    // GetNSLocalName returns the local name only for elements in the iterator's namespace; the
    // unqualified root and a null element both give null.
    EXPECT_EQ(Utf8(as.GetNSLocalName(b)), "B");
    EXPECT_EQ(as.GetNSLocalName(root), nullptr);
    EXPECT_EQ(as.GetNSLocalName(nullptr), nullptr);

    // A null parent or start yields null from every call instead of failing.
    XAdES::ChildIterator none(nullptr, XAdES::kNamespace, u"A");
    EXPECT_EQ(none.Iterate(), nullptr);
    EXPECT_EQ(none.EnforceFirst(), nullptr);
    XAdES::SiblingIterator noSiblings(nullptr, XAdES::kNamespace, u"A");
    EXPECT_EQ(noSiblings.Iterate(), nullptr);
}

TEST(XAdESEnv, CryptoPlatform) {
    XAdES::Env env;
    // The environment makes its own platform on the first Get.
    Crypto::Platform* own = env.GetCryptoPlatform();
    ASSERT_NE(own, nullptr);
    // Later calls return that same object.
    EXPECT_EQ(env.GetCryptoPlatform(), own) << "made once";
    // Setting null is ignored, and the environment's own platform stays in use.
    env.SetCryptoPlatform(nullptr);
    EXPECT_EQ(env.GetCryptoPlatform(), own);
    env.SetCryptoPlatform(own);  // its own handed back stays owned
    EXPECT_EQ(env.GetCryptoPlatform(), own);

    // Owned by the test and outliving the borrowing environment below.
    Crypto::PlatformMac caller;
    {
        // The inner scope destroys this environment before `caller` is used again.
        XAdES::Env borrowing;
        // Forces an own platform to exist first, so the Set below has to replace it rather than
        // fill an empty slot.
        borrowing.GetCryptoPlatform();
        borrowing.SetCryptoPlatform(&caller);
        EXPECT_EQ(borrowing.GetCryptoPlatform(), &caller);
    }
    // Still the caller's: the environment did not delete it.
    std::unique_ptr<Crypto::Hash> hash(caller.CreateHash(Crypto::Hash::SHA1));
    // Creating a hash after that environment has been destroyed shows that `caller` is still
    // usable.
    EXPECT_NE(hash, nullptr);
}

}  // namespace
