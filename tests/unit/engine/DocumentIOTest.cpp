/*
 * Exercises the engine's document I/O helpers through table-driven cases and single tests: parsing
 * inline "XML:" text, paths and file URLs into a LimitedDOMParser, with errors reported into a
 * _QUORVEX_RESULT; the error reporter's text; serialising a document back into the result buffer;
 * and file-name, URL, digest and id helpers. Parse and digest tests write their input files into a
 * TempDir first and put its path into inputs and expected messages through Expand. A parse result
 * is read by the parseXML tests and then, through the Parsed helper, handed to getXMLResult, whose
 * buffer each test releases with FreeStringX.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include "TempDir.h"
#include "engine/DOMTreeErrorReporter.h"
#include "engine/LimitedDOMParser.h"
#include "engine/QvexCode.h"
#include "engine/XmlTestUtil.h"
#include "support/LocalServer.h"

namespace {

using etest::Parsed;
using etest::Utf8;
using etest::Xml;
using std::string;

// Replaces every "{dir}" in `text` by `dir`.
string Expand(string text, const string& dir) {
    // The search restarts from the beginning after every replacement; 5 is the length of "{dir}".
    for (string::size_type at; (at = text.find("{dir}")) != string::npos;) {
        text.replace(at, 5, dir);
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// parseXML

struct ParseCase {
    const char* name;
    const char* input;  // "{dir}" names the fixture's folder
    bool ok;
    // The error code expected in result.error after the call, checked for successful parses too.
    int code;             // error after the call
    // Messages hold one block per error: "Error at file", "line", "column" and "Message", each
    // ending in CRLF, with an empty line closing the block.
    const char* message;  // the whole errorMessage, or with `contains` a part of it
    bool contains;
    // Only read when `ok` is set; failing cases leave it null.
    const char* rootName;  // document element of a parsed document
};

// Makes gtest print a case by its name instead of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

// Each entity from b to g repeats the one before it ten times, so &g; alone would take a million
// references to a and ten million characters; the parser stops at its 50000-expansion limit long
// before that.
const char kBillionLaughs[] =
    "XML:<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
    "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
    "]><l>&g;</l>";

const ParseCase kParseCases[] = {
    {"InlineDocument", "XML:<invoice><amount>1</amount></invoice>", true, 1, "", false, "invoice"},
    {"FilePath", "{dir}/good.xml", true, 1, "", false, "order"},
    {"FileUrl", "file://{dir}/good.xml", true, 1, "", false, "order"},
    {"InternalEntityExpands", "XML:<!DOCTYPE a [<!ENTITY e \"text\">]><a>&e;</a>", true, 1, "",
     false, "a"},
    {"ExternalDtdIsNotNeeded", "XML:<!DOCTYPE a SYSTEM \"/nonexistent/a.dtd\"><a/>", true, 1, "",
     false, "a"},
    {"MalformedInline", "XML:<a><b></a>", false, -7,
     "Error at file Quorvex\r\nline 1\r\ncolumn 9\r\nMessage: expected end of tag 'b'\r\n\r\n",
     false, nullptr},
    {"MalformedFile", "{dir}/bad.xml", false, -7,
     "Error at file {dir}/bad.xml\r\nline 3\r\ncolumn 3\r\nMessage: expected end of tag "
     "'b'\r\n\r\n",
     false, nullptr},
    {"EmptyInline", "XML:", false, -7,
     "Error at file Quorvex\r\nline 1\r\ncolumn 1\r\nMessage: invalid document "
     "structure\r\n\r\n",
     false, nullptr},
    {"MissingFile", "{dir}/missing.xml", false, -7,
     "Error at file \r\nline 0\r\ncolumn 0\r\nMessage: unable to open primary document entity "
     "'{dir}/missing.xml'\r\n\r\n",
     false, nullptr},
    // Only the upper-case prefix is inline text: this is a (missing) path.
    {"LowerCasePrefixIsAPath", "xml:<a/>", false, -7,
     "Message: unable to open primary document entity", true, nullptr},
    {"ExternalEntityIsNotRead",
     "XML:<!DOCTYPE a [<!ENTITY e SYSTEM \"file://{dir}/secret.txt\">]><a>&e;</a>", false, -7,
     "Message: unable to open external entity 'file://{dir}/secret.txt'", true, nullptr},
    {"EntityExpansionIsLimited", kBillionLaughs, false, -7,
     "Message: parser has encountered more than '50000' entity expansions", true, nullptr},
};

class ParseXMLTest : public ::testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override {
        // good.xml has the root "order", which the FilePath and FileUrl cases expect.
        WriteWholeFile(dir_ / "good.xml", "<?xml version=\"1.0\"?>\n<order><line/></order>\n");
        WriteWholeFile(dir_ / "bad.xml", "<a>\n<b>\n</c></a>");
        // Target of the external entity in ExternalEntityIsNotRead; its text must never reach the
        // document.
        WriteWholeFile(dir_ / "secret.txt", "top secret");
    }
    TempDir dir_;
};

TEST_P(ParseXMLTest, ParsesOrReportsTheError) {
    const ParseCase& c = GetParam();
    // Expands "{dir}" before parsing, so each case runs against this test's own folder.
    Parsed parsed(Expand(c.input, dir_.path()));

    EXPECT_EQ(parsed.ok, c.ok);
    EXPECT_EQ(parsed.result.error, c.code);
    const string message = parsed.result.errorMessage;
    const string expected = Expand(c.message, dir_.path());
    // Cases whose messages hold a path or a parser-dependent tail are matched by a part of the
    // message only.
    if (c.contains) {
        EXPECT_NE(message.find(expected), string::npos) << message;
    } else {
        EXPECT_EQ(message, expected);
    }
    if (c.ok) {
        ASSERT_NE(parsed.root(), nullptr);
        EXPECT_EQ(Utf8(parsed.root()->getLocalName()), c.rootName);
    }
}

// The case names become the test names, so each must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, ParseXMLTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             return string(info.param.name);
                         });

TEST(ParseXML, KeepsTheFirstErrorOfTheOperation) {
    LimitedDOMParser parser;
    _QUORVEX_RESULT result{};
    InitResult(result, false);
    // An error already set before the parse stands in for an earlier failure in the same
    // operation.
    SetErrorCode(result, QVEX_RESULT_NO_CERTIFICATE, "first");

    // "<a>" is never closed, so the parse fails, but its own error must not replace "first".
    EXPECT_FALSE(parseXML(parser, "XML:<a>", result));
    EXPECT_EQ(result.error, QVEX_RESULT_NO_CERTIFICATE);
    EXPECT_STREQ(result.errorMessage, "first");
}

// One parser serves every parse of an operation: its documents stay valid, a failed parse
// does not spoil the next one, and nothing of parseXML stays installed on it.
TEST(ParseXML, LeavesTheParserReusable) {
    LimitedDOMParser parser;
    _QUORVEX_RESULT result{};
    InitResult(result, false);

    ASSERT_TRUE(parseXML(parser, "XML:<first/>", result));
    // Kept to show that a later parse does not free or reuse the document of an earlier one.
    xercesc::DOMDocument* first = parser.getDocument();
    // The failing parse writes into its own result, so the last check can expect success in
    // `result`.
    _QUORVEX_RESULT failed{};
    InitResult(failed, false);
    EXPECT_FALSE(parseXML(parser, "XML:<broken>", failed));
    ASSERT_TRUE(parseXML(parser, "XML:<second/>", result));

    EXPECT_EQ(Utf8(first->getDocumentElement()->getTagName()), "first");
    EXPECT_EQ(Utf8(parser.getDocument()->getDocumentElement()->getTagName()), "second");
    EXPECT_EQ(result.error, QVEX_RESULT_SUCCESS);
    // Both must be back to null after each parse, including the failed one.
    EXPECT_EQ(parser.getErrorHandler(), nullptr);
    EXPECT_EQ(parser.getSecurityManager(), nullptr);
}

// The parser notes the elements of one name as it makes them: the same elements, in the
// same order, as a search of the finished document finds.
TEST(ParseXML, NotesTheElementsOfOneNameInDocumentOrder) {
    // The XML Signature namespace: only Signature elements in it are to be noted.
    const XMLCh kDsig[] = u"http://www.w3.org/2000/09/xmldsig#";
    const struct {
        const char* name;
        const char* document;
        // Expected n attributes of the noted elements, joined by single spaces.
        const char* noted;  // their n attributes
    } cases[] = {
        {"none", "<a><b/></a>", ""},
        {"the root itself, empty", "<Signature xmlns='http://www.w3.org/2000/09/xmldsig#' n='1'/>",
         "1"},
        {"prefixed, default namespace, empty, nested",
         "<a xmlns:ds='http://www.w3.org/2000/09/xmldsig#'><ds:Signature n='1'><ds:Object>"
         "<Signature xmlns='http://www.w3.org/2000/09/xmldsig#' n='2'/></ds:Object>"
         "</ds:Signature><b><ds:Signature n='3'/></b><ds:Signature n='4'>t</ds:Signature></a>",
         "1 2 3 4"},
        {"other names and namespaces left out",
         "<a xmlns:ds='http://www.w3.org/2000/09/xmldsig#' xmlns:o='urn:other'>"
         "<Signature n='x'/><o:Signature n='y'/><ds:SignatureValue n='z'/>"
         "<ds:Signature n='1'/></a>",
         "1"},
        {"inside an entity",
         "<!DOCTYPE a [<!ENTITY s \"<ds:Signature xmlns:ds='http://www.w3.org/2000/09/xmldsig#' "
         "n='2'/>\">]><a><ds:Signature xmlns:ds='http://www.w3.org/2000/09/xmldsig#' n='1'/>&s;"
         "</a>",
         "1 2"},
    };
    for (const auto& c : cases) {
        LimitedDOMParser parser;
        // Must be set before parseXML, since the elements are noted while the document is built.
        parser.NoteElements(kDsig, u"Signature");
        _QUORVEX_RESULT result{};
        InitResult(result, false);
        ASSERT_TRUE(parseXML(parser, string("XML:") + c.document, result)) << c.name;

        string noted;
        for (xercesc::DOMElement* element : parser.NotedElements())
            noted += (noted.empty() ? "" : " ") + Utf8(element->getAttribute(u"n"));
        EXPECT_EQ(noted, c.noted) << c.name;
        xercesc::DOMNodeList* searched =
            parser.getDocument()->getElementsByTagNameNS(kDsig, u"Signature");
        // Noted and searched lists must match in length and element by element, which pins
        // document order, including elements that came from an entity.
        ASSERT_EQ(parser.NotedElements().size(), searched->getLength()) << c.name;
        for (XMLSize_t i = 0; i < searched->getLength(); ++i)
            EXPECT_EQ(parser.NotedElements()[i], searched->item(i)) << c.name << " " << i;
    }
}

// A hostile page must not make the plug-in fetch anything: neither the external DTD nor an
// external entity reaches the server.
TEST(ParseXML, FetchesNoExternalDtdOrEntity) {
    // The server answers every request with a fixed entity declaration and records its request
    // lines.
    qtest::LocalHttpServer server(qtest::LocalHttpServer::Fixed("<!ENTITY x \"y\">"));
    const string base = "http://127.0.0.1:" + std::to_string(server.Port());

    Parsed withDtd("XML:<!DOCTYPE a SYSTEM \"" + base + "/a.dtd\"><a/>");
    Parsed withEntity("XML:<!DOCTYPE a [<!ENTITY e SYSTEM \"" + base + "/e\">]><a>&e;</a>");

    // An unread external DTD is not an error, while an unread external entity that the document
    // uses is a parse error.
    EXPECT_TRUE(withDtd.ok);
    EXPECT_FALSE(withEntity.ok);
    EXPECT_EQ(withEntity.result.error, QVEX_RESULT_PARSE_ERROR);
    // No request line at all proves that neither the DTD nor the entity was fetched.
    EXPECT_TRUE(server.RequestLines().empty());
}

// ---------------------------------------------------------------------------------------
// DOMTreeErrorReporter

xercesc::SAXParseException ParseError(const char* message, int line) {
    // Every built exception reports column 4 and the file name "doc.xml"; only the message and the
    // line vary.
    return xercesc::SAXParseException(Xml(message).c_str(), nullptr, Xml("doc.xml").c_str(),
                                      static_cast<XMLFileLoc>(line), 4);
}

TEST(DOMTreeErrorReporter, KeepsTheLastErrorAndEveryFatalErrorAfterIt) {
    DOMTreeErrorReporter reporter;
    // A warning leaves the reporter without errors.
    reporter.warning(ParseError("ignored", 1));
    EXPECT_FALSE(reporter.getSawErrors());

    // The second error replaces this one, while the fatal error after it is added to the text
    // rather than replacing it.
    reporter.error(ParseError("replaced", 2));
    reporter.error(ParseError("kept", 3));
    reporter.fatalError(ParseError("fatal", 4));
    // Clears the flag only: the collected text is still read below.
    reporter.resetErrors();

    EXPECT_FALSE(reporter.getSawErrors());
    EXPECT_EQ(reporter.getErrorText(),
              "Error at file doc.xml\r\nline 3\r\ncolumn 4\r\nMessage: kept\r\n\r\n"
              "Error at file doc.xml\r\nline 4\r\ncolumn 4\r\nMessage: fatal\r\n\r\n");
}

// ---------------------------------------------------------------------------------------
// getXMLResult

TEST(GetXMLResult, WritesTheDocumentAndItsNulIntoTheResult) {
    Parsed parsed("XML:<a b=\"1\"><c>\xC3\xA9</c><!-- note --></a>");
    ASSERT_TRUE(parsed.ok);
    _QUORVEX_RESULT result{};
    InitResult(result, false);

    // With a null encoding the output is written as UTF-8, as the expected declaration shows.
    getXMLResult(parsed.doc(), nullptr, result);

    const string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>"
        "<a b=\"1\"><c>\xC3\xA9</c><!-- note --></a>";
    ASSERT_NE(result.cXML, nullptr);
    // xmlLength counts the document without its terminating NUL, which the buffer still holds one
    // byte further on.
    EXPECT_EQ(result.xmlLength, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(string(result.cXML, expected.size() + 1), expected + string(1, '\0'));
    EXPECT_EQ(result.error, QVEX_RESULT_SUCCESS);
    FreeStringX(result.cXML);
}

TEST(GetXMLResult, KeepsTheInputEncoding) {
    TempDir dir;
    WriteWholeFile(dir / "latin1.xml",
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>");
    Parsed parsed(dir / "latin1.xml");
    ASSERT_TRUE(parsed.ok);
    // Value-initialised without InitResult, which getXMLResult does not need here.
    _QUORVEX_RESULT result{};

    // Passing the input encoding keeps the Latin-1 byte 0xE9 as a single byte in the output and
    // names ISO-8859-1 in the declaration.
    getXMLResult(parsed.doc(), parsed.doc()->getInputEncoding(), result);

    EXPECT_EQ(string(result.cXML, static_cast<size_t>(result.xmlLength)),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\" ?><a>caf\xE9</a>");
    FreeStringX(result.cXML);
}

TEST(GetXMLResult, WritesAnElementWithoutDeclaration) {
    Parsed parsed("XML:<a><b x=\"&lt;\">t</b></a>");
    ASSERT_TRUE(parsed.ok);

    // Serialising an element rather than a document writes no XML declaration and keeps the
    // attribute escaped.
    EXPECT_EQ(etest::Serialise(parsed.root()->getFirstChild()), "<b x=\"&lt;\">t</b>");
}

// The buffer is sized from the parsed document: whatever the guess, every byte arrives once.
TEST(GetXMLResult, WritesDocumentsOfAnySizeWhateverTheExpectedSize) {
    const string text(300000, 'x');
    Parsed parsed("XML:<a>" + text + "</a>");
    ASSERT_TRUE(parsed.ok);
    // 7 is the length of "<a>" plus "</a>": DocumentBytes counts the inline text after the "XML:"
    // prefix.
    EXPECT_EQ(parsed.parser->DocumentBytes(), 7 + text.size());
    const string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>"
        "<a>" +
        text + "</a>";

    // The size hints run from none, through too small and exact, to four times the output, and
    // each must give the same complete buffer.
    for (const size_t expectedBytes : {size_t{0}, size_t{1000}, parsed.parser->DocumentBytes(),
                                       expected.size(), 4 * expected.size()}) {
        _QUORVEX_RESULT result{};
        getXMLResult(parsed.doc(), nullptr, result, expectedBytes);
        ASSERT_NE(result.cXML, nullptr) << expectedBytes;
        EXPECT_EQ(string(result.cXML, static_cast<size_t>(result.xmlLength) + 1),
                  expected + string(1, '\0'))
            << expectedBytes;
        FreeStringX(result.cXML);
    }
}

// A name the output encoding cannot hold stops the serializer half-way: that must end in
// an exception, not in a truncated document passed off as the result.
TEST(GetXMLResult, RaisesWhenTheSerializerGivesUp) {
    // The element name holds a non-ASCII UTF-8 character, which US-ASCII cannot encode.
    Parsed parsed("XML:<a><\xC5\xBE/></a>");
    ASSERT_TRUE(parsed.ok);
    _QUORVEX_RESULT result{};
    InitResult(result, false);

    EXPECT_THROW(getXMLResult(parsed.doc(), Xml("US-ASCII").c_str(), result),
                 xercesc::DOMException);
    // After the throw the result still holds no buffer and no length.
    EXPECT_EQ(result.cXML, nullptr);
    EXPECT_EQ(result.xmlLength, 0);
}

// ---------------------------------------------------------------------------------------
// File names and URLs

struct TextCase {
    const char* input;
    const char* expected;
};

TEST(ExtractFileExt, TakesTheTextAfterTheLastDot) {
    // Path separators are not looked at: the extension of "C:\my.dir\file" is "dir\file", a name
    // without a dot is returned whole, and a trailing dot gives "".
    const TextCase cases[] = {
        {"archive.tar.gz", "gz"}, {"README", "README"},    {"C:\\my.dir\\file", "dir\\file"},
        {"trailing.", ""},        {".profile", "profile"}, {"", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(extractFileExt(c.input), c.expected) << c.input;
}

TEST(GetMimeType, LooksUpTheLowerCaseExtension) {
    // Extensions are lowercased before the lookup, while table values keep their own case, as
    // "application/STEP" shows; an unknown or empty extension gives "Unknown".
    const TextCase cases[] = {
        {"Photo.JPG", "image/jpeg"},
        {"a.cpio", "application/x-cpio"},
        {"archive.tar.gz", "application/x-gzip"},
        {"README", "Unknown"},
        {"C:\\my.dir\\file", "Unknown"},
        {"x.dir", "application/x-director"},
        {"report.PDF", "application/pdf"},
        {"invoice.xml", "text/xml"},
        {"model.STEP", "application/STEP"},
        {"a.t", "application/x-troff"},
        {"code.f90", "text/plain"},
        {"molecule.xyz", "chemical/x-pdb"},
        {"talk.ice", "x-conference/x-cooltalk"},
        {"page.xhtml", "Unknown"},
        {"trailing.", "Unknown"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(getMimeType(c.input), c.expected) << c.input;
}

TEST(IsXMLFile, KnowsInlineXmlAndXmlFileNamesInAnyCase) {
    // Unlike parseXML, this check accepts the inline prefix in either case, and a file name counts
    // only when it ends in ".xml" in any case.
    const struct {
        const char* input;
        bool xml;
    } cases[] = {
        {"XML:<a/>", true},         {"xml:<a/>", true},   {"/tmp/a.xml", true}, {"C:\\A.XML", true},
        {"http://h/doc.Xml", true}, {"a.xml.pdf", false}, {"a.xmlx", false},    {"xml", false},
        {"BASE64:PGEvPg==", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isXMLFile(c.input), c.xml) << c.input;
}

TEST(FixFileUrl, MakesFileUrlsOfLocalPaths) {
    const TextCase cases[] = {
        {"C:\\docs\\a.xml", "file:///C:/docs/a.xml"},
        {"/tmp/a.xml", "file:////tmp/a.xml"},
        {"docs\\a b.pdf", "file:///docs/a%20b.pdf"},
        {"/tmp/100% #1?.pdf", "file:////tmp/100%25%20%231%3F.pdf"},
        {"C:\\Users\\\xC5\xBD"
         "an\\a.pdf",
         "file:///C:/Users/%C5%BDan/a.pdf"},
        {"/a-b_c.d~e!$&'()*+,;=:@f", "file:////a-b_c.d~e!$&'()*+,;=:@f"},
        {"file://server/share/a.xml", "file:///server/share/a.xml"},
        {"FILE://server/a.xml", "file:///server/a.xml"},
        {"file:///tmp/a.xml", "file:///tmp/a.xml"},
        {"File:///tmp/a.xml", "File:///tmp/a.xml"},
        {"http://host/a.pdf", "http://host/a.pdf"},
        {"HTTP://host/a.pdf", "HTTP://host/a.pdf"},
        {"ftp://host/a.pdf", "ftp://host/a.pdf"},
        {"Ftp://host/a.pdf", "Ftp://host/a.pdf"},
        {"https://host/a.pdf", "https://host/a.pdf"},
        {"HTTPS://host/a.pdf", "HTTPS://host/a.pdf"},
        {"", "file:///"},
    };
    for (const TextCase& c : cases) {
        string url = c.input;
        fixFileUrl(url);
        EXPECT_EQ(url, c.expected) << c.input;
    }
}

// ---------------------------------------------------------------------------------------
// makeDigestFromFile

std::vector<unsigned char> Sha1(const string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // One-shot SHA-1 through OpenSSL, as the reference digest for makeDigestFromFile.
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr);
    return std::vector<unsigned char>(digest, digest + length);
}

string RandomBytes(size_t size, unsigned seed) {
    // Seeded, so each seed gives the same bytes on every run; only the low byte of each draw is
    // kept.
    std::mt19937 generator(seed);
    string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

TEST(MakeDigestFromFile, HashesInlineTextAndFilesLikeOpenSsl) {
    TempDir dir;
    // NUL, CR, LF and 0xFF bytes check that the file is hashed as binary, without any text
    // conversion.
    const string binary = string("a\0b\r\n\xff", 6) + RandomBytes(1000, 1);
    const string large = RandomBytes(2 * 1024000 + 17, 2);  // across the reading chunks
    WriteWholeFile(dir / "binary.bin", binary);
    WriteWholeFile(dir / "large.bin", large);
    WriteWholeFile(dir / "empty.bin", "");
    const struct {
        string input;
        string content;
    } cases[] = {
        {"XML:<a>caf\xC3\xA9</a>", "<a>caf\xC3\xA9</a>"},
        {"XML:", ""},
        {dir / "binary.bin", binary},
        {dir / "large.bin", large},
        {dir / "empty.bin", ""},
    };
    for (const auto& c : cases) {
        bool complete = false;
        // Inline input is hashed without its "XML:" prefix, and an empty file or empty inline text
        // gives the digest of no bytes.
        EXPECT_EQ(makeDigestFromFile(c.input, &complete), Sha1(c.content)) << c.input;
        EXPECT_TRUE(complete) << c.input;
    }
}

TEST(MakeDigestFromFile, TellsWhenAFileCouldNotBeRead) {
    TempDir dir;
    // Neither a missing file nor a folder can be read: both give the digest of no bytes and report
    // the hash as incomplete.
    for (const string& input : {dir / "missing.bin", dir.path()}) {
        bool complete = true;
        EXPECT_EQ(makeDigestFromFile(input, &complete), Sha1("")) << input;
        EXPECT_FALSE(complete) << input;
    }
    // The completion flag is optional; the call without it still returns the empty digest.
    EXPECT_EQ(makeDigestFromFile(dir / "missing.bin"), Sha1(""));
}

// ---------------------------------------------------------------------------------------
// Ids

TEST(MakeUuidString, HasTheShapeOfAUuidWithFixedZeros) {
    // Eight hex digits, two groups of four zeros, two groups of four hex digits, and eight zeros
    // following the last group with no hyphen.
    const std::regex shape("[0-9a-f]{8}-0000-0000-[0-9a-f]{4}-[0-9a-f]{4}00000000");
    std::set<string> seen;
    for (int i = 0; i < 1000; ++i) {
        const string id = MakeUuidString();
        ASSERT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    // At least 991 distinct ids in 1000 draws allows only a few repeats.
    EXPECT_GT(seen.size(), 990u);
}

struct IdCase {
    const char* name;
    // Split on ";" with empty pieces dropped, and each id kept with its spaces and other
    // characters.
    const char* list;  // null: no list
    std::vector<uint64_t> indexes;
    std::vector<string> ids;
};

void PrintTo(const IdCase& c, std::ostream* out) { *out << c.name; }

// Asks GetItem for the next made-up id instead of an entry at an index.
constexpr uint64_t kNext = IDGenerator::kNext;

// In EmptyPiecesDropped, "a;;b;" lists a and b; index 5 lies beyond the list and gives data6, so
// an index i sets the counter to i + 1, and kNext then raises it to 7. IndexSetsTheCounter follows
// the same rule: index 1 then kNext gives data3, index 0 then kNext gives data2.
const IdCase kIdCases[] = {
    {"EmptyPiecesDropped", "a;;b;", {0, 1, 5, kNext}, {"a", "b", "data6", "data7"}},
    {"NoList", nullptr, {kNext, kNext, kNext}, {"data1", "data2", "data3"}},
    {"EmptyList", "", {0, kNext}, {"data1", "data2"}},
    {"NextNeverTakesFromTheList", "x;y", {kNext, kNext, 1}, {"data1", "data2", "y"}},
    {"IndexSetsTheCounter", "x;y", {1, kNext, 0, kNext}, {"y", "data3", "x", "data2"}},
    {"IdsKeepTheirText", " a b ;c:d", {0, 1}, {" a b ", "c:d"}},
};

class IDGeneratorTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(IDGeneratorTest, GivesListedIdsThenMadeUpOnes) {
    const IdCase& c = GetParam();
    IDGenerator generator(c.list);
    std::vector<string> ids;
    // GetItem is called in the case's order, since each call can move the counter that kNext uses.
    for (uint64_t index : c.indexes) ids.push_back(generator.GetItem(index));
    EXPECT_EQ(ids, c.ids);
}

INSTANTIATE_TEST_SUITE_P(Lists, IDGeneratorTest, ::testing::ValuesIn(kIdCases),
                         [](const ::testing::TestParamInfo<IdCase>& info) {
                             return string(info.param.name);
                         });

}  // namespace
