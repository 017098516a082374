// Our canonicaliser against the signature library's, byte for byte: each document of a
// corpus of tricky ones (and every XML file of the public vectors) gets a signature whose
// references cover the whole document (with and without the enveloped-signature transform,
// with and without comments) and each element with an Id, under every canonicalisation
// method we take over; each reference's bytes must be the library's. The streaming route
// (StreamedDocument) must give the library's bytes of the enveloped whole-document reference
// too, for every document it takes; it declines documents with a document type.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/framework/XSECProvider.hpp>
#include <xsec/utils/XSECBinTXFMInputStream.hpp>

#include "engine/StreamedDocument.h"
#include "engine/XmlTestUtil.h"
#include "xmlsec/CanonicalTransform.h"
#include "xmlsec/Canonicalizer.h"

namespace {

using etest::Parsed;
using etest::Utf8;
using etest::Xml;

const char kDsig[] = "http://www.w3.org/2000/09/xmldsig#";

struct Method {
    const char* name;
    const char* uri;
    const char* prefixList;  // exclusive only; null: none
};

const Method kMethods[] = {
    {"c14n", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315", nullptr},
    {"c14n-comments", "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", nullptr},
    {"exc", "http://www.w3.org/2001/10/xml-exc-c14n#", nullptr},
    {"exc-comments", "http://www.w3.org/2001/10/xml-exc-c14n#WithComments", nullptr},
    {"exc-default", "http://www.w3.org/2001/10/xml-exc-c14n#", "#default"},
    {"exc-prefixes", "http://www.w3.org/2001/10/xml-exc-c14n#WithComments", " a\tb  x #default "},
};

struct Document {
    const char* name;
    const char* xml;
};

// Each shows one thing canonicalisation must get right.
const Document kCorpus[] = {
    {"Plain", "<r><a Id='i1'>text</a><b/></r>"},
    {"NamespacesRedeclared",
     "<a:r xmlns:a='urn:a' xmlns:b='urn:b' Id='top'><a:x xmlns:a='urn:a'><b:y xmlns:b='urn:b2' "
     "Id='i2'><a:z xmlns:a='urn:a3' b:at='1'/></b:y></a:x><c xmlns:c='urn:c'/></a:r>"},
    {"DefaultNamespaces",
     "<r xmlns='urn:d'><x Id='i3'><y xmlns=''><z/><w xmlns='urn:d'/></y></x>"
     "<v xmlns='urn:e'><u xmlns='urn:e' Id='i5'/></v></r>"},
    {"UndeclaredDefaultBelow",
     "<r xmlns='urn:r'><x xmlns=''><y xmlns='urn:y' Id='i6'><z xmlns=''/></y></x></r>"},
    {"UnusedPrefixes",
     "<r xmlns:a='urn:a' xmlns:b='urn:b' xmlns:x='urn:x'><p Id='i7'><q a:t='1'/>"
     "<b:s/></p></r>"},
    {"PrefixUsedOnlyByAncestor",
     "<a:r xmlns:a='urn:a'><m><a:n Id='i8'><k/><a:l xmlns:a='urn:a2'/></a:n></m></a:r>"},
    {"XmlAttributes",
     "<r xml:lang='en' xml:space='preserve'><a xml:lang='de' Id='i9'><b xml:lang='sl' "
     "Id='i10'/></a><c xml:base='http://x/' Id='i11'/></r>"},
    {"CommentsAndPIs",
     "<?xml version='1.0'?>\n<?pi-before data?>\n<!-- before -->\n<r><!-- inside --><?pi in?>"
     "<?empty?><a Id='i12'><!--x--></a></r>\n<!-- after -->\n<?pi-after?>\n"},
    {"CData", "<r><a Id='i13'><![CDATA[<tag> & \"q\" ]]> ]]&gt; text</a></r>"},
    {"Entities",
     "<!DOCTYPE r [<!ENTITY e 'ent &amp; ity'><!ENTITY el '<b xmlns=\"urn:b\">in</b>'>]>"
     "<r><a Id='i14'>&e; and &el;</a><c t='&e;'/></r>"},
    {"DtdDefaultAttributes",
     "<!DOCTYPE r [<!ATTLIST a def CDATA 'dv' xmlns:d CDATA 'urn:dd' z CDATA #IMPLIED>]>"
     "<r><a Id='i15' z='1'/><a/></r>"},
    {"EscapedText",
     "<r>&#13;\r\n\t&lt;&gt;&amp;\"'<a Id='i16' t='&#13;&#10;&#9;&lt;&gt;&amp;&quot;&apos;'"
     " s=\"a\tb\nc\">x&#13;y</a></r>"},
    {"AttributeOrder",
     "<r xmlns:z='urn:a' xmlns:y='http://example.com/ns' xmlns:w='http://example.com/other'"
     " xmlns='urn:default'><e b='1' a='2' z:b='3' z:a='4' y:c='5' w:a='6' Id='i17'/></r>"},
    {"NonAscii",
     "<r xmlns:\xc3\xa9='urn:\xc3\xa9'><\xc3\xa9:a \xc3\xa9:b='\xe2\x82\xac\xf0\x9f\x98\x80'"
     " Id='i18'>\xc5\xa1\xe2\x82\xac\xf0\x9f\x98\x80</\xc3\xa9:a></r>"},
    {"WhitespaceOutsideRoot", "<?xml version='1.0'?>\n\n<r>\n  <a Id='i19'> </a>\n</r>\n\n"},
    {"ExclusiveAttributePrefix",
     "<r xmlns:a='urn:a'><s Id='i20' a:x='1'><a:t/><u a:y='2'/></s></r>"},
};

// Elements `count` deep with a namespace change on every tenth level.
std::string DeepDocument(int count) {
    std::string xml;
    for (int i = 0; i < count; ++i)
        xml += i % 10 == 0
                   ? "<e xmlns='urn:" + std::to_string(i) + "' Id='d" + std::to_string(i) + "'>"
                   : "<e>";
    for (int i = 0; i < count; ++i) xml += "</e>";
    return xml;
}

// The Id values of the document's elements, in document order.
void CollectIds(const xercesc::DOMNode* node, std::vector<std::string>& ids) {
    if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
        const XmlString name = Xml("Id");
        auto* element = static_cast<const xercesc::DOMElement*>(node);
        if (element->hasAttribute(name.c_str()))
            ids.push_back(Utf8(element->getAttribute(name.c_str())));
    }
    for (const xercesc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling())
        CollectIds(c, ids);
}

const char kSignedInfoStart[] =
    "<ds:SignedInfo><ds:CanonicalizationMethod "
    "Algorithm='http://www.w3.org/TR/2001/REC-xml-c14n-20010315'/><ds:SignatureMethod "
    "Algorithm='http://www.w3.org/2001/04/xmldsig-more#rsa-sha256'/>";

const std::string kEnvelope =
    "<ds:Transform Algorithm='http://www.w3.org/2000/09/xmldsig#enveloped-signature'/>";

std::string TransformXml(const Method& method) {
    std::string xml = "<ds:Transform Algorithm='" + std::string(method.uri) + "'>";
    if (method.prefixList)
        xml +=
            "<ec:InclusiveNamespaces xmlns:ec='http://www.w3.org/2001/10/xml-exc-c14n#'"
            " PrefixList='" +
            std::string(method.prefixList) + "'/>";
    return xml + "</ds:Transform>";
}

std::string ReferenceXml(const std::string& uri, const std::string& transforms) {
    return "<ds:Reference URI=\"" + uri + "\"><ds:Transforms>" + transforms +
           "</ds:Transforms><ds:DigestMethod "
           "Algorithm='http://www.w3.org/2001/04/xmlenc#sha256'/><ds:DigestValue/>"
           "</ds:Reference>";
}

// A signature whose references take every way over `ids` with `method`.
std::string SignatureXml(const Method& method, const std::vector<std::string>& ids) {
    std::string refs = ReferenceXml("", kEnvelope + TransformXml(method)) +
                       ReferenceXml("", kEnvelope) + ReferenceXml("", TransformXml(method)) +
                       ReferenceXml("#xpointer(/)", TransformXml(method));
    for (const std::string& id : ids)
        refs += ReferenceXml("#" + id, TransformXml(method)) +
                ReferenceXml("#xpointer(id('" + id + "'))", TransformXml(method));
    return "<ds:Signature xmlns:ds='" + std::string(kDsig) + "'>" + kSignedInfoStart + refs +
           "</ds:SignedInfo><ds:SignatureValue>AA==</ds:SignatureValue></ds:Signature>";
}

// The bytes the streaming route digests for `xml` with an enveloped whole-document signature
// under `method` as the last child of its document element; nothing when it declines.
std::optional<std::string> Streamed(const std::string& xml, const Method& method) {
    const std::size_t end = xml.rfind("</");
    if (end == std::string::npos) return std::nullopt;
    const std::string document = xml.substr(0, end) + "<ds:Signature xmlns:ds='" + kDsig + "'>" +
                                 kSignedInfoStart +
                                 ReferenceXml("", kEnvelope + TransformXml(method)) +
                                 "</ds:SignedInfo><ds:SignatureValue>AA==</ds:SignatureValue>"
                                 "</ds:Signature>" +
                                 xml.substr(end);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(document.data()),
                                      document.size(), "test");
    StreamedDocument streamed;
    if (!streamed.Read(source, document.size())) return std::nullopt;
    return streamed.Canonical();
}

// The reference's canonical bytes, or the library's error.
std::string Bytes(const DSIGReference* reference) {
    try {
        std::unique_ptr<XSECBinTXFMInputStream> stream(reference->makeBinInputStream());
        std::string bytes;
        XMLByte buffer[1000];  // small, so that chunks of the canonicaliser meet many reads
        while (XMLSize_t n = stream->readBytes(buffer, sizeof buffer))
            bytes.append(reinterpret_cast<const char*>(buffer), n);
        return bytes;
    } catch (const XSECException& e) {
        return "error: " + Utf8(e.getMsg());
    }
}

// The signature `signatureXml` appended to the document element of `parsed`, loaded, with
// "Id" attributes as Ids; released by `provider`.
DSIGSignature* Append(const Parsed& parsed, const Parsed& signatureXml, XSECProvider& provider) {
    xercesc::DOMNode* element =
        parsed.root()->appendChild(parsed.doc()->importNode(signatureXml.root(), true));
    DSIGSignature* signature = provider.newSignatureFromDOM(parsed.doc(), element);
    signature->registerIdAttributeName(Xml("Id").c_str());
    signature->setIdByAttributeName(true);
    signature->load();
    return signature;
}

// Where `ours` first differs from `theirs`, with some text around.
std::string FirstDifference(const std::string& theirs, const std::string& ours) {
    std::size_t at = 0;
    while (at < theirs.size() && at < ours.size() && theirs[at] == ours[at]) ++at;
    const std::size_t from = at > 60 ? at - 60 : 0;
    return "at byte " + std::to_string(at) + "\n  library: ..." + theirs.substr(from, 120) +
           "\n  ours:    ..." + ours.substr(from, 120);
}

// Checks every reference of a signature appended to the document element of `xml`, the
// library's canonical bytes against ours (without exclusive canonicalisation where
// `exclusive` is false); returns how many references were compared.
// A reference the library cannot read counts only where `errors` allows it.
int Compare(const std::string& name, const std::string& xml, bool exclusive = true,
            bool errors = false) {
    Parsed parsed("XML:" + xml);
    if (!parsed.ok || !parsed.root()) return 0;
    std::vector<std::string> ids;
    CollectIds(parsed.root(), ids);
    int compared = 0;
    for (const Method& method : kMethods) {
        if (!exclusive && std::string(method.name).rfind("exc", 0) == 0) continue;
        Parsed signatureXml("XML:" + SignatureXml(method, ids));
        EXPECT_TRUE(signatureXml.ok);
        XSECProvider provider;
        DSIGSignature* signature = Append(parsed, signatureXml, provider);
        DSIGReferenceList* references = signature->getReferenceList();
        std::vector<std::string> expected;
        for (DSIGReferenceList::size_type r = 0; r < references->getSize(); ++r) {
            expected.push_back(Bytes(references->item(r)));
            EXPECT_TRUE(errors || expected.back().rfind("error: ", 0) != 0)
                << name << ", " << method.name << ": " << expected.back();
        }
        // The first reference is the enveloped whole document under `method`.
        const std::optional<std::string> streamed =
            method.prefixList ? std::nullopt : Streamed(xml, method);
        const bool doctype = xml.find("<!DOCTYPE") != std::string::npos;
        if (streamed)
            EXPECT_TRUE(!doctype && expected[0] == *streamed)
                << name << ", " << method.name << ", streamed, "
                << FirstDifference(expected[0], *streamed);
        else
            EXPECT_TRUE(method.prefixList || doctype || errors)
                << name << ", " << method.name << ": the streaming route declined";
        CanonicalTransform::UseFor(signature);
        for (DSIGReferenceList::size_type r = 0; r < references->getSize(); ++r, ++compared) {
            const std::string ours = Bytes(references->item(r));
            EXPECT_TRUE(expected[r] == ours) << name << ", " << method.name << ", reference URI \""
                                             << Utf8(references->item(r)->getURI()) << "\" (" << r
                                             << "), " << FirstDifference(expected[r], ours);
        }
        provider.releaseSignature(signature);
        parsed.root()->removeChild(parsed.root()->getLastChild())->release();
    }
    return compared;
}

// Where the library's canonical form breaks the W3C recommendations (xmlsec1 and libxml2
// give ours): it orders attributes by namespace URI and local name run together, and in
// exclusive canonicalisation it renders xmlns="" where no output ancestor had a default
// namespace, or twice.
struct Fault {
    const char* name;
    const char* xml;
    const char* method;
    const char* uri;
    const char* canonical;
};

const Fault kLibraryFaults[] = {
    {"UriThatPrefixesAnother",
     "<r xmlns:y='http://example.com/ns' xmlns:w='http://example.com/ns2'><e w:a='6' y:c='5'/></r>",
     "c14n", "",
     "<r xmlns:w=\"http://example.com/ns2\" xmlns:y=\"http://example.com/ns\">"
     "<e y:c=\"5\" w:a=\"6\"></e></r>"},
    {"EmptyDefaultWithoutDefaultAbove", "<r><x xmlns=''><y/></x></r>", "exc", "",
     "<r><x><y></y></x></r>"},
    {"EmptyDefaultUnderDefault", "<r xmlns='urn:u'><n xmlns='' Id='n'><m/></n></r>", "exc", "",
     "<r xmlns=\"urn:u\"><n xmlns=\"\" Id=\"n\"><m></m></n></r>"},
    {"EmptyDefaultAtApex", "<r xmlns='urn:u'><n xmlns='' Id='n'><m/></n></r>", "exc", "#n",
     "<n Id=\"n\"><m></m></n>"},
};

// The public vector that meets the second fault.
const char kExclusiveDefaultFault[] = "merlin-xmldsig-twenty-three/signature.xml";

class LibraryFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(LibraryFaults, OursFollowsTheRecommendation) {
    const Fault& fault = GetParam();
    Parsed parsed("XML:" + std::string(fault.xml));
    ASSERT_TRUE(parsed.ok);
    const Method* method = nullptr;
    for (const Method& m : kMethods)
        if (std::string(m.name) == fault.method) method = &m;
    ASSERT_TRUE(method);
    Parsed signatureXml(
        "XML:<ds:Signature xmlns:ds='" + std::string(kDsig) +
        "'><ds:SignedInfo><ds:CanonicalizationMethod "
        "Algorithm='http://www.w3.org/TR/2001/REC-xml-c14n-20010315'/>"
        "<ds:SignatureMethod Algorithm="
        "'http://www.w3.org/2001/04/xmldsig-more#rsa-sha256'/>" +
        ReferenceXml(fault.uri, (*fault.uri ? "" : kEnvelope) + TransformXml(*method)) +
        "</ds:SignedInfo><ds:SignatureValue>AA==</ds:SignatureValue>"
        "</ds:Signature>");
    XSECProvider provider;
    DSIGSignature* signature = Append(parsed, signatureXml, provider);
    CanonicalTransform::UseFor(signature);
    EXPECT_EQ(fault.canonical, Bytes(signature->getReferenceList()->item(0)));
    provider.releaseSignature(signature);
}

INSTANTIATE_TEST_SUITE_P(Canonicalizer, LibraryFaults, ::testing::ValuesIn(kLibraryFaults),
                         [](const auto& info) { return std::string(info.param.name); });

class CanonicalizerCorpus : public ::testing::TestWithParam<Document> {};

TEST_P(CanonicalizerCorpus, SameBytesAsTheLibrary) {
    EXPECT_GT(Compare(GetParam().name, GetParam().xml), 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CanonicalizerCorpus, ::testing::ValuesIn(kCorpus),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Canonicalizer, DeepNestingSameBytesAsTheLibrary) {
    EXPECT_GT(Compare("Deep", DeepDocument(990)), 0);
}

TEST(Canonicalizer, PublicVectorsSameBytesAsTheLibrary) {
    const char* source = getenv("QUORVEX_SOURCE_DIR");
    ASSERT_TRUE(source) << "run through ctest, which sets QUORVEX_SOURCE_DIR";
    const std::filesystem::path vectors =
        std::filesystem::path(source) / ".." / "shared" / "vectors";
    if (!std::filesystem::exists(vectors)) GTEST_SKIP() << "no public vectors beside the project";
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(vectors)) {
        if (entry.path().extension() != ".xml") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const std::string name = entry.path().lexically_relative(vectors).string();
        compared += Compare(name, text.str(), name != kExclusiveDefaultFault, true);
    }
    EXPECT_GT(compared, 500);
}

// Our canonicaliser on its own: a text node far larger than a chunk comes out whole and in
// order, a surrogate pair cut by a chunk's end included.
TEST(Canonicalizer, LargeTextInChunks) {
    std::string text;
    while (text.size() < 200 * 1024) text += "ab&\xf0\x9f\x98\x80<";
    Parsed parsed("XML:<r>" + std::string("<![CDATA[") + text + "]]></r>");
    ASSERT_TRUE(parsed.ok);
    Canonicalizer canonicalizer(parsed.doc(), C14nOptions());
    std::string out;
    unsigned char buffer[4093];
    while (std::size_t n = canonicalizer.Read(buffer, sizeof buffer))
        out.append(reinterpret_cast<const char*>(buffer), n);
    std::string escaped;
    for (char c : text) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    EXPECT_EQ("<r>" + escaped + "</r>", out);
}

TEST(Canonicalizer, BrokenUtf16IsAnError) {
    Parsed parsed("XML:<r>x</r>");
    ASSERT_TRUE(parsed.ok);
    const XMLCh lone[] = {'a', 0xD800, 'b', 0};
    parsed.root()->getFirstChild()->setNodeValue(lone);
    Canonicalizer canonicalizer(parsed.doc(), C14nOptions());
    unsigned char buffer[64];
    EXPECT_THROW(canonicalizer.Read(buffer, sizeof buffer), XSECException);
}

}  // namespace
