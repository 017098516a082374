/*
 * Checks the two URI resolvers used for detached XML signatures. QvexURIResolver opens absolute
 * file and HTTP URLs and returns a QvexInputStream. That stream must yield exactly the URL's bytes
 * whatever the HTTP framing, pacing or read size, and must raise the XML library's read error, not
 * end empty, when content cannot be had. XSECURIResolverGeneric ignores the URI it is given and
 * streams its base file, a local path. The last group signs and verifies HMAC-SHA256 detached
 * signatures through each resolver and compares the digest with one computed by OpenSSL.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLURL.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/framework/XSECException.hpp>

#include "TempDir.h"
#include "engine/XmlTestUtil.h"
#include "support/LocalServer.h"
#include "xmlsec/QvexInputStream.h"
#include "xmlsec/QvexURIResolver.h"
#include "xmlsec/XSECURIResolverGeneric.h"
#include "xmlsec/XmlHandles.h"

namespace {

using etest::Utf8;
using etest::Xml;
using qtest::Framing;
using qtest::LocalHttpServer;
using std::string;

// Every byte value, then pseudo-random bytes: larger than the URL stream's buffer.
string Content() {
    string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // The fixed seed makes the same 300000 bytes on every run, so a failure repeats.
    std::mt19937 generator(7);
    while (bytes.size() < 300000) bytes += static_cast<char>(generator() & 0xff);
    return bytes;
}

// Reads `stream` to its end in requests of `chunk` bytes (raises what the stream raises).
string ReadAll(xercesc::BinInputStream& stream, size_t chunk) {
    string bytes;
    std::vector<XMLByte> buffer(chunk);
    for (;;) {
        // A return of 0 is the only end signal; bytes are appended in the order the stream yields
        // them.
        const XMLSize_t got = stream.readBytes(buffer.data(), chunk);
        if (got == 0) return bytes;
        // A stream must never report more bytes than were asked for.
        EXPECT_LE(got, chunk);
        bytes.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
}

std::unique_ptr<xercesc::BinInputStream> Resolve(XSECURIResolver& resolver, const string& uri) {
    // resolveURI returns a new stream that the caller owns, so it is wrapped at once.
    return std::unique_ptr<xercesc::BinInputStream>(resolver.resolveURI(Xml(uri).c_str()));
}

// Answers with the body in five pieces and pauses between them: the reader meets "nothing
// yet" many times.
LocalHttpServer::Responder Slow(const string& body) {
    return [body](int fd, const string&) {
        // Content-Length announces the whole body up front, although the bytes arrive later.
        qtest::SendAll(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n");
        // Adding 1 keeps the pieces to at most five when the size is no multiple of five: 300000
        // bytes give pieces of 60001, and the last one holds 59996.
        const size_t piece = body.size() / 5 + 1;
        for (size_t at = 0; at < body.size(); at += piece) {
            // The pause comes before every piece, including the first one right after the headers.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            qtest::SendAll(fd, body.substr(at, piece));
        }
    };
}

// ---------------------------------------------------------------------------------------
// QvexURIResolver and QvexInputStream: what comes out is what the URL holds.

enum class Source { kFile, kHttpLength, kHttpChunked, kHttpClose, kHttpSlow };

struct StreamCase {
    Source source;
    size_t chunk;  // bytes asked for per read
};

// Gives the readable part of the generated test names.
string SourceName(Source source) {
    switch (source) {
        case Source::kFile:
            return "File";
        case Source::kHttpLength:
            return "HttpLength";
        case Source::kHttpChunked:
            return "HttpChunked";
        case Source::kHttpClose:
            return "HttpCloseDelimited";
        case Source::kHttpSlow:
            return "HttpSlow";
    }
    // Reached only for a value outside the enum, since the switch returns for each of its members.
    return "";
}

// kFile and kHttpLength both get a Content-Length server; for kFile the server is started but
// never asked.
LocalHttpServer::Responder Responder(Source source, const string& body) {
    switch (source) {
        case Source::kHttpChunked:
            return LocalHttpServer::Fixed(body, Framing::kChunked);
        case Source::kHttpClose:
            return LocalHttpServer::Fixed(body, Framing::kCloseDelimited);
        case Source::kHttpSlow:
            return Slow(body);
        default:
            return LocalHttpServer::Fixed(body, Framing::kContentLength);
    }
}

class QvexInputStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(QvexInputStreamTest, DeliversEveryByteOfTheUrl) {
    const StreamCase& c = GetParam();
    const string content = Content();
    TempDir dir;
    WriteWholeFile(dir / "a.pdf", content);
    LocalHttpServer server(Responder(c.source, content));
    const string url = c.source == Source::kFile
                           ? "file://" + (dir / "a.pdf")
                           : "http://127.0.0.1:" + std::to_string(server.Port()) + "/a.pdf";
    QvexURIResolver resolver;

    auto stream = Resolve(resolver, url);
    const string bytes = ReadAll(*stream, c.chunk);

    // EXPECT_TRUE keeps a failure message to the two sizes instead of printing both 300000-byte
    // strings.
    EXPECT_TRUE(bytes == content) << bytes.size() << " bytes of " << content.size();
    // After the end, curPos counts every byte delivered, and a further zero-byte read still
    // returns 0.
    EXPECT_EQ(stream->curPos(), content.size());
    EXPECT_EQ(stream->getContentType(), nullptr);
    EXPECT_EQ(stream->readBytes(nullptr, 0), 0u);
}

// Chunks of 1 and 7 force many short reads; 1 << 20 is larger than the whole content, so one
// request could take everything.
const StreamCase kStreamCases[] = {
    {Source::kFile, 1},          {Source::kFile, 4096},          {Source::kFile, 1 << 20},
    {Source::kHttpLength, 7},    {Source::kHttpLength, 1 << 20}, {Source::kHttpChunked, 4096},
    {Source::kHttpClose, 65536}, {Source::kHttpSlow, 1000},
};

INSTANTIATE_TEST_SUITE_P(Sources, QvexInputStreamTest, ::testing::ValuesIn(kStreamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             return SourceName(info.param.source) + "ReadBy" +
                                    std::to_string(info.param.chunk);
                         });

TEST(QvexInputStream, ReadsAnEmptyLocalFileAsEmpty) {
    TempDir dir;
    WriteWholeFile(dir / "empty.txt", "");
    QvexURIResolver resolver;

    auto stream = Resolve(resolver, "file://" + (dir / "empty.txt"));

    // An empty local file is real empty content: the first read returns 0 and nothing is raised.
    EXPECT_EQ(ReadAll(*stream, 100), "");
}

// Content that cannot be had must not pass for empty content: every such stream raises the
// XML library's read error, also when the URL stream just ends without any byte.
TEST(QvexInputStream, RaisesTheReadErrorForContentItCannotGet) {
    TempDir dir;
    LocalHttpServer truncated(LocalHttpServer::Fixed(Content(), Framing::kTruncated));
    // The server is destroyed at the end of this block, so its port no longer accepts and the
    // connection is refused.
    int closedPort = 0;
    {
        qtest::LocalTcpServer closed([](int) {});
        closedPort = closed.Port();
    }
    // The .invalid top-level domain never resolves, so UnknownHost fails at name lookup. The
    // folder case gives a directory where a file is expected.
    const struct {
        const char* name;
        string url;
    } cases[] = {
        {"BrokenOffAfterData", "http://127.0.0.1:" + std::to_string(truncated.Port()) + "/a"},
        {"RefusedConnection", "http://127.0.0.1:" + std::to_string(closedPort) + "/a"},
        {"UnknownHost", "http://quorvex-test.invalid/a.pdf"},
        {"MissingFile", "file://" + (dir / "missing.pdf")},
        {"FolderInsteadOfFile", "file://" + dir.path()},
        {"UnsupportedScheme", "quorvex://host/a.pdf"},
    };
    QvexURIResolver resolver;
    for (const auto& c : cases) {
        // Resolve sits outside the try: resolving must succeed for every case, and the failure
        // must appear only on reading.
        auto stream = Resolve(resolver, c.url);
        try {
            ReadAll(*stream, 4096);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const xercesc::XMLPlatformUtilsException& e) {
            EXPECT_EQ(e.getCode(), xercesc::XMLExcepts::File_CouldNotReadFromFile) << c.name;
            EXPECT_EQ(Utf8(e.getMessage()), "unable to read data from file") << c.name;
        }
    }
}

TEST(QvexURIResolver, RejectsWhatIsNoAbsoluteUri) {
    QvexURIResolver resolver;
    // Relative, empty and null URIs throw from resolveURI itself, before any stream exists.
    const XMLCh* const uris[] = {u"a.pdf", u"", nullptr};
    for (const XMLCh* uri : uris) {
        EXPECT_THROW(resolver.resolveURI(uri), xercesc::MalformedURLException)
            << (uri ? Utf8(uri) : "(null)");
    }
}

TEST(QvexURIResolver, ClonesIntoAWorkingResolver) {
    TempDir dir;
    WriteWholeFile(dir / "a.txt", "clone");
    // Cloning a temporary shows that the clone does not depend on the resolver it came from.
    std::unique_ptr<XSECURIResolver> clone(QvexURIResolver().clone());
    clone->setBaseURI(Xml("file:///elsewhere/").c_str());  // relative URIs stay unsupported

    auto stream = Resolve(*clone, "file://" + (dir / "a.txt"));

    // The clone has the same dynamic type, not just the base interface.
    EXPECT_NE(dynamic_cast<QvexURIResolver*>(clone.get()), nullptr);
    EXPECT_EQ(ReadAll(*stream, 16), "clone");
    EXPECT_THROW(clone->resolveURI(u"a.txt"), xercesc::MalformedURLException);
}

// ---------------------------------------------------------------------------------------
// XSECURIResolverGeneric: the base file, whatever is asked for.

TEST(XSECURIResolverGeneric, ReadsItsBaseFileForEveryUri) {
    TempDir dir;
    const string content = Content();
    WriteWholeFile(dir / "a.pdf", content);
    WriteWholeFile(dir / "other.pdf", "other");
    XSECURIResolverGeneric resolver;
    // The base is a plain path, not a file URL.
    resolver.setBaseURI(Xml(dir / "a.pdf").c_str());

    // Relative, logical, file, HTTP and empty URIs all yield the base file's bytes, never those of
    // other.pdf or of the HTTP URL.
    for (const string& uri : {string("a.pdf"), string("urn:doc:1"), "file://" + (dir / "other.pdf"),
                              string("http://127.0.0.1:1/x"), string("")}) {
        auto stream = Resolve(resolver, uri);
        ASSERT_NE(stream, nullptr) << uri;
        EXPECT_TRUE(ReadAll(*stream, 65536) == content) << uri;
    }
    // A null URI also yields the base file.
    auto anonymous = std::unique_ptr<xercesc::BinInputStream>(resolver.resolveURI(nullptr));
    ASSERT_NE(anonymous, nullptr);
    EXPECT_TRUE(ReadAll(*anonymous, 65536) == content);
}

// A base file that cannot be read raises the same read error as any reference, so that a
// page cannot tell a missing file from a refused one.
TEST(XSECURIResolverGeneric, RaisesTheReadErrorWhenTheBaseFileCannotBeRead) {
    TempDir dir;
    XSECURIResolverGeneric resolver;
    // The base is a local path: a file URL names no file.
    WriteWholeFile(dir / "a.pdf", "a");
    // Both bases fail. One names a missing file; the other is a file URL, which read as a path
    // names no file even though a.pdf exists.
    for (const string& base : {dir / "missing.pdf", "file://" + (dir / "a.pdf")}) {
        resolver.setBaseURI(Xml(base).c_str());
        std::unique_ptr<xercesc::BinInputStream> stream(resolver.resolveURI(u"urn:doc:1"));
        // A stream is still returned; the failure comes only on reading.
        ASSERT_NE(stream, nullptr) << base;
        EXPECT_THROW(ReadAll(*stream, 100), xercesc::XMLPlatformUtilsException) << base;
    }
}

TEST(XSECURIResolverGeneric, RaisesWithoutBaseUri) {
    TempDir dir;
    WriteWholeFile(dir / "a.pdf", "a");
    XSECURIResolverGeneric unset;
    XSECURIResolverGeneric reset;
    reset.setBaseURI(Xml(dir / "a.pdf").c_str());
    // Setting null clears a base that was set and leaves the same state as never setting one.
    reset.setBaseURI(nullptr);

    for (XSECURIResolverGeneric* resolver : {&unset, &reset}) {
        try {
            // Without a base, the error is an XSECException from resolveURI itself, not a read
            // error.
            resolver->resolveURI(u"urn:doc:1");
            ADD_FAILURE() << "no exception";
        } catch (const XSECException& e) {
            EXPECT_EQ(e.getType(), XSECException::ErrorOpeningURI);
            EXPECT_EQ(Utf8(e.getMsg()), "XSECURIResolverGeneric - URI not set.");
        }
    }
}

TEST(XSECURIResolverGeneric, CloneKeepsItsOwnCopyOfTheBase) {
    TempDir dir;
    WriteWholeFile(dir / "a.pdf", "first");
    WriteWholeFile(dir / "b.pdf", "second");
    XSECURIResolverGeneric original;
    original.setBaseURI(Xml(dir / "a.pdf").c_str());

    std::unique_ptr<XSECURIResolver> clone(original.clone());
    // Changing the original after cloning does not reach the clone.
    original.setBaseURI(Xml(dir / "b.pdf").c_str());

    EXPECT_EQ(ReadAll(*Resolve(*clone, "x"), 64), "first");
    EXPECT_EQ(ReadAll(*Resolve(original, "x"), 64), "second");
}

// ---------------------------------------------------------------------------------------
// Detached signatures signed and verified by the library through the resolvers.

const char kSecret[] = "resolver-secret";

string Base64Sha256(const string& data) {
    // EVP_MAX_MD_SIZE fits any digest; SHA-256 fills 32 bytes of it.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    // Base64 of 32 bytes is 44 characters, plus the NUL that EVP_EncodeBlock adds, well within 64.
    // The returned size leaves the NUL out.
    unsigned char text[64];
    const int size = EVP_EncodeBlock(text, digest, static_cast<int>(length));
    return string(reinterpret_cast<char*>(text), static_cast<size_t>(size));
}

// A detached signature with one reference to `uri`, as a signature document of its own,
// signed with an HMAC-SHA256 key through `resolver`.
string SignDetached(const string& uri, XSECURIResolver& resolver) {
    xercesc::DOMImplementation* implementation =
        xercesc::DOMImplementationRegistry::getDOMImplementation(Xml("Core").c_str());
    XmlHandles::Ptr<xercesc::DOMDocument> doc(
        implementation->createDocument(nullptr, Xml("ROOT").c_str(), nullptr));
    etest::Signature signature;
    // The ds prefix is what DigestValue searches for in the output.
    signature->setDSIGNSPrefix(Xml("ds").c_str());
    xercesc::DOMElement* element =
        signature->createBlankSignature(doc.get(), DSIGConstants::s_unicodeStrURIC14N_NOC,
                                        DSIGConstants::s_unicodeStrURIHMAC_SHA256);
    // The ROOT element is only a placeholder: the signature element takes its place, and the
    // removed node is released.
    doc->replaceChild(element, doc->getDocumentElement())->release();
    signature->createReference(Xml(uri).c_str(), DSIGConstants::s_unicodeStrURISHA256);
    // The resolver must be set before sign, because signing fetches and digests the referenced
    // content through it.
    signature->setURIResolver(&resolver);
    signature->setSigningKey(etest::HmacKey(kSecret));
    signature->sign();
    return etest::Serialise(doc.get());
}

string DigestValue(const string& xml) {
    const string open = "<ds:DigestValue>";
    // Takes the first DigestValue up to the next '<'; with one reference that is its digest.
    // Without the element the result is empty.
    const string::size_type start = xml.find(open);
    if (start == string::npos) return "";
    const string::size_type end = xml.find('<', start + open.size());
    return xml.substr(start + open.size(), end - start - open.size());
}

TEST(DetachedSignature, OverFileAndHttpUrlsThroughQvexURIResolver) {
    TempDir dir;
    const string content = Content();
    WriteWholeFile(dir / "a.pdf", content);
    LocalHttpServer server(LocalHttpServer::Fixed(content, Framing::kChunked));
    for (const string& url : {"file://" + (dir / "a.pdf"),
                              "http://127.0.0.1:" + std::to_string(server.Port()) + "/a.pdf"}) {
        QvexURIResolver resolver;

        const string xml = SignDetached(url, resolver);

        // The URI is written into the signature unchanged.
        EXPECT_NE(xml.find("URI=\"" + url + "\""), string::npos) << xml;
        EXPECT_EQ(DigestValue(xml), Base64Sha256(content)) << url;
        // Verification fetches the content again through the same resolver.
        EXPECT_TRUE(etest::VerifyText(xml, kSecret, "Id", &resolver)) << url;
    }
    // A changed file no longer verifies.
    QvexURIResolver resolver;
    const string xml = SignDetached("file://" + (dir / "a.pdf"), resolver);
    // Appending one byte changes the digest computed on verification, so the stored one no longer
    // matches.
    WriteWholeFile(dir / "a.pdf", content + "!");
    EXPECT_FALSE(etest::VerifyText(xml, kSecret, "Id", &resolver));
}

// A path turned into a URL by fixFileUrl names the same file, whatever bytes the name holds.
TEST(DetachedSignature, OverAFileUrlMadeFromAPath) {
    TempDir dir;
    const string content = Content();
    // The name holds a space, '#', '%' and non-ASCII bytes, none of which can stand unescaped in a
    // URL, plus parentheses.
    const string path = dir /
                        "my invoice #1 (\xC5\xBD"
                        "an) 100%.pdf";
    WriteWholeFile(path, content);
    string url = path;
    // fixFileUrl rewrites the string in place.
    fixFileUrl(url);
    QvexURIResolver resolver;

    const string xml = SignDetached(url, resolver);

    EXPECT_EQ(DigestValue(xml), Base64Sha256(content)) << url;
    EXPECT_TRUE(etest::VerifyText(xml, kSecret, "Id", &resolver)) << url;
}

TEST(DetachedSignature, OverALogicalNameThroughTheGenericResolver) {
    TempDir dir;
    const string content = Content();
    WriteWholeFile(dir / "a.pdf", content);
    WriteWholeFile(dir / "b.pdf", "another document");
    XSECURIResolverGeneric resolver;
    resolver.setBaseURI(Xml(dir / "a.pdf").c_str());

    const string xml = SignDetached("urn:doc:1", resolver);

    // The logical name stays as the reference URI, while the digest is taken over the base file.
    EXPECT_NE(xml.find("URI=\"urn:doc:1\""), string::npos) << xml;
    EXPECT_EQ(DigestValue(xml), Base64Sha256(content));
    EXPECT_TRUE(etest::VerifyText(xml, kSecret, "Id", &resolver));
    XSECURIResolverGeneric other;
    other.setBaseURI(Xml(dir / "b.pdf").c_str());
    // A resolver with another base file yields other bytes, so the digest no longer matches.
    EXPECT_FALSE(etest::VerifyText(xml, kSecret, "Id", &other));
}

TEST(DetachedSignature, FailsWhenTheContentCannotBeRead) {
    TempDir dir;
    LocalHttpServer truncated(LocalHttpServer::Fixed(Content(), Framing::kTruncated));
    QvexURIResolver qvex;
    XSECURIResolverGeneric generic;
    generic.setBaseURI(Xml(dir / "missing.pdf").c_str());

    // Each read failure reaches the caller of sign as an XMLException, the base class of the read
    // error the streams raise.
    EXPECT_THROW(SignDetached("http://127.0.0.1:" + std::to_string(truncated.Port()) + "/a", qvex),
                 xercesc::XMLException);
    EXPECT_THROW(SignDetached("file://" + (dir / "missing.pdf"), qvex), xercesc::XMLException);
    EXPECT_THROW(SignDetached("urn:doc:1", generic), xercesc::XMLException);
}

}  // namespace
