/*
 * Reads input documents into a DOM and writes DOM nodes back out as the bytes of a result record,
 * with small helpers around input designators. DocumentSource decides where the bytes come from:
 * inline text after "XML:" is read in place, anything else is read as a file or URL through
 * QvexInputSource. parseXML installs a temporary error reporter and parse limits on the caller's
 * parser through ParseSettings, and maps every exception to a result code. getXMLResult and
 * getXMLResultBetween serialise into a ResultTarget, whose new[] buffer becomes result.cXML. The
 * other helpers derive an extension and MIME type from a path, test for XML, turn paths into file
 * URLs, hash an input with SHA-1 and build UUID-shaped Ids.
 */
#include "engine/DocumentIO.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <typeinfo>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLDOMMsg.hpp>
#include <xsec/enc/XSECCryptoHash.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include "engine/DOMTreeErrorReporter.h"
#include "engine/LimitedDOMParser.h"
#include "engine/QvexCode.h"
#include "support/Logger.h"
#include "xmlsec/QvexInputStream.h"
#include "xmlsec/XmlHandles.h"
#include "xmlsec/XmlText.h"

namespace {

// IsInline, which decides how a text is read, matches this prefix exactly, while isXMLFile matches
// it in any letter case.
const char kInlinePrefix[] = "XML:";
// The prefix is 4 bytes long, because the array's terminating NUL is not counted.
constexpr std::size_t kInlinePrefixLength = sizeof(kInlinePrefix) - 1;
// Each call to the hash gets at most this many bytes, and the file buffer has the same size, so
// the unsigned int casts of chunk sizes stay in range.
constexpr std::size_t kDigestChunk = 1024000;

// A text shorter than the prefix is false at once, and only the first strlen(prefix) bytes are
// compared.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

// On a shorter text compare() compares what is there and finds a difference, so "XM" is not
// inline, and "xml:" in lower case is not inline either.
bool IsInline(const std::string& input) {
    return input.compare(0, kInlinePrefixLength, kInlinePrefix) == 0;
}

// A library message as UTF-8; "" when even that fails, so that handlers never throw.
std::string MessageText(const XMLCh* message) {
    try {
        return XmlToUtf8(message);
    } catch (...) {
        return std::string();
    }
}

// What parseXML installs on the caller's parser for one parse, taken off again on every
// path, since the reporter lives on parseXML's stack.
class ParseSettings {
public:
    // The parser's current handler and limits are saved before they are replaced, so the
    // destructor restores exactly what the caller had, null included.
    ParseSettings(xercesc::XercesDOMParser& parser, xercesc::ErrorHandler* handler,
                  xercesc::SecurityManager* limits)
        : parser_(parser),
          oldHandler_(parser.getErrorHandler()),
          oldLimits_(parser.getSecurityManager()) {
        parser.setErrorHandler(handler);
        parser.setSecurityManager(limits);
    }
    // A parse that ran out of memory leaves the parser marked busy, and the parser then
    // refuses new settings by throwing: no exception may leave a destructor. The limits
    // the parser keeps are its own and outlive it being left busy.
    ~ParseSettings() {
        try {
            parser_.setErrorHandler(oldHandler_);
            parser_.setSecurityManager(oldLimits_);
        } catch (...) {
            QLOG("parseXML", "The parser could not be reset after a failed parse");
        }
    }
    ParseSettings(const ParseSettings&) = delete;
    ParseSettings& operator=(const ParseSettings&) = delete;

private:
    xercesc::XercesDOMParser& parser_;
    // These hold what the parser had before the parse and are put back on destruction, whatever
    // the parse did.
    xercesc::ErrorHandler* oldHandler_;
    xercesc::SecurityManager* oldLimits_;
};

// The serialiser's bytes written straight into the buffer the result record hands on:
// new[] with room for the record's NUL and four spare bytes, first sized from the expected
// length, grown by half when the document comes out longer.
class ResultTarget : public xercesc::XMLFormatTarget {
public:
    // capacity_ counts usable bytes and the allocation is kSpare bytes larger, so Release can
    // write its NUL at length_ even when length_ equals capacity_.
    explicit ResultTarget(std::size_t expected)
        : capacity_(expected), buffer_(new char[expected + kSpare]) {}

    void writeChars(const XMLByte* bytes, XMLSize_t count, xercesc::XMLFormatter*) override {
        // length_ never exceeds capacity_, so the subtraction cannot wrap, and Grow runs only when
        // the new bytes do not fit.
        if (count > capacity_ - length_) Grow(count);
        std::memcpy(buffer_.get() + length_, bytes, count);
        length_ += count;
    }

    // Ends the text with a NUL and hands the buffer over.
    char* Release(std::size_t& length) {
        buffer_[length_] = '\0';
        length = length_;
        // Ownership passes to the caller and buffer_ is left empty, so the target must not be
        // written to after this.
        return buffer_.release();
    }

private:
    // One byte holds the NUL and the other four are the spare bytes the result record promises.
    static constexpr std::size_t kSpare = 5;

    void Grow(std::size_t count) {
        // The buffer grows by half or to just what is needed, whichever is larger. For example,
        // capacity 100 with length 90 and 30 new bytes gives max(120, 150) = 150, while 500 new
        // bytes give 590.
        const std::size_t capacity = std::max(length_ + count, capacity_ + capacity_ / 2);
        std::unique_ptr<char[]> grown(new char[capacity + kSpare]);
        // Only the bytes written so far are copied, because the rest of the old buffer holds
        // nothing yet.
        std::memcpy(grown.get(), buffer_.get(), length_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }

    std::size_t capacity_;
    std::size_t length_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// Extensions are stored in lower case, and getMimeType lowers the caller's extension before
// comparing.
struct MimeRow {
    const char* extension;
    const char* type;
};

// getMimeType searches the rows in order, and the first row whose extension matches gives the
// type.
const MimeRow kMimeTypes[] = {
    {"stl", "application/SLA"},
    {"step", "application/STEP"},
    {"stp", "application/STEP"},
    {"dwg", "application/acad"},
    {"ez", "application/andrew-inset"},
    {"ccad", "application/clariscad"},
    {"drw", "application/drafting"},
    {"tsp", "application/dsptype"},
    {"dxf", "application/dxf"},
    {"unv", "application/i-deas"},
    {"hqx", "application/mac-binhex40"},
    {"cpt", "application/mac-compactpro"},
    {"pot", "application/mspowerpoint"},
    {"pps", "application/mspowerpoint"},
    {"ppt", "application/mspowerpoint"},
    {"ppz", "application/mspowerpoint"},
    {"doc", "application/msword"},
    {"bin", "application/octet-stream"},
    {"class", "application/octet-stream"},
    {"dms", "application/octet-stream"},
    {"exe", "application/octet-stream"},
    {"lha", "application/octet-stream"},
    {"lzh", "application/octet-stream"},
    {"oda", "application/oda"},
    {"pdf", "application/pdf"},
    {"ai", "application/postscript"},
    {"eps", "application/postscript"},
    {"ps", "application/postscript"},
    {"prt", "application/pro_eng"},
    {"set", "application/set"},
    {"smi", "application/smil"},
    {"smil", "application/smil"},
    {"sol", "application/solids"},
    {"vda", "application/vda"},
    {"mif", "application/vnd.mif"},
    {"xlc", "application/vnd.ms-excel"},
    {"xll", "application/vnd.ms-excel"},
    {"xlm", "application/vnd.ms-excel"},
    {"xls", "application/vnd.ms-excel"},
    {"xlw", "application/vnd.ms-excel"},
    {"zip", "application/zip"},
    {"bcpio", "application/x-bcpio"},
    {"vcd", "application/x-cdlink"},
    {"pgn", "application/x-chess-pgn"},
    {"cpio", "application/x-cpio"},
    {"csh", "application/x-csh"},
    {"dcr", "application/x-director"},
    {"dir", "application/x-director"},
    {"dxr", "application/x-director"},
    {"dvi", "application/x-dvi"},
    {"pre", "application/x-freelance"},
    {"spl", "application/x-futuresplash"},
    {"gtar", "application/x-gtar"},
    {"gz", "application/x-gzip"},
    {"hdf", "application/x-hdf"},
    {"ipx", "application/x-ipix"},
    {"ips", "application/x-ipscript"},
    {"js", "application/x-javascript"},
    {"skd", "application/x-koan"},
    {"skm", "application/x-koan"},
    {"skp", "application/x-koan"},
    {"skt", "application/x-koan"},
    {"latex", "application/x-latex"},
    {"lsp", "application/x-lisp"},
    {"scm", "application/x-lotusscreencam"},
    {"cdf", "application/x-netcdf"},
    {"nc", "application/x-netcdf"},
    {"sh", "application/x-sh"},
    {"shar", "application/x-shar"},
    {"swf", "application/x-shockwave-flash"},
    {"sit", "application/x-stuffit"},
    {"sv4cpio", "application/x-sv4cpio"},
    {"sv4crc", "application/x-sv4crc"},
    {"tar", "application/x-tar"},
    {"tcl", "application/x-tcl"},
    {"tex", "application/x-tex"},
    {"texi", "application/x-texinfo"},
    {"texinfo", "application/x-texinfo"},
    {"roff", "application/x-troff"},
    {"t", "application/x-troff"},
    {"tr", "application/x-troff"},
    {"man", "application/x-troff-man"},
    {"me", "application/x-troff-me"},
    {"ms", "application/x-troff-ms"},
    {"ustar", "application/x-ustar"},
    {"src", "application/x-wais-source"},
    {"tsi", "audio/TSP-audio"},
    {"au", "audio/basic"},
    {"snd", "audio/basic"},
    {"kar", "audio/midi"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mp2", "audio/mpeg"},
    {"mp3", "audio/mpeg"},
    {"mpga", "audio/mpeg"},
    {"aif", "audio/x-aiff"},
    {"aifc", "audio/x-aiff"},
    {"aiff", "audio/x-aiff"},
    {"ram", "audio/x-pn-realaudio"},
    {"rm", "audio/x-pn-realaudio"},
    {"rpm", "audio/x-pn-realaudio-plugin"},
    {"ra", "audio/x-realaudio"},
    {"wav", "audio/x-wav"},
    {"pdb", "chemical/x-pdb"},
    {"xyz", "chemical/x-pdb"},
    {"ras", "image/cmu-raster"},
    {"gif", "image/gif"},
    {"ief", "image/ief"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"png", "image/png"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"pnm", "image/x-portable-anymap"},
    {"pbm", "image/x-portable-bitmap"},
    {"pgm", "image/x-portable-graymap"},
    {"ppm", "image/x-portable-pixmap"},
    {"rgb", "image/x-rgb"},
    {"xbm", "image/x-xbitmap"},
    {"xpm", "image/x-xpixmap"},
    {"xwd", "image/x-xwindowdump"},
    {"iges", "model/iges"},
    {"igs", "model/iges"},
    {"mesh", "model/mesh"},
    {"msh", "model/mesh"},
    {"silo", "model/mesh"},
    {"vrml", "model/vrml"},
    {"wrl", "model/vrml"},
    {"css", "text/css"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"asc", "text/plain"},
    {"c", "text/plain"},
    {"cc", "text/plain"},
    {"f", "text/plain"},
    {"f90", "text/plain"},
    {"h", "text/plain"},
    {"hh", "text/plain"},
    {"m", "text/plain"},
    {"txt", "text/plain"},
    {"rtx", "text/richtext"},
    {"rtf", "text/rtf"},
    {"sgm", "text/sgml"},
    {"sgml", "text/sgml"},
    {"tsv", "text/tab-separated-values"},
    {"etx", "text/x-setext"},
    {"xml", "text/xml"},
    {"mpe", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"mov", "video/quicktime"},
    {"qt", "video/quicktime"},
    {"viv", "video/vnd.vivo"},
    {"vivo", "video/vnd.vivo"},
    {"fli", "video/x-fli"},
    {"avi", "video/x-msvideo"},
    {"movie", "video/x-sgi-movie"},
    {"mime", "www/mime"},
    {"ice", "x-conference/x-cooltalk"},
};
// The build fails when a row is added or removed without this count being changed.
static_assert(sizeof(kMimeTypes) / sizeof(kMimeTypes[0]) == 160, "the MIME table has 160 rows");

}  // namespace

std::unique_ptr<xercesc::InputSource> DocumentSource(const std::string& input, std::size_t& bytes,
                                                     bool urls) {
    // The size is reset first, so every path, the null return included, leaves a defined size.
    bytes = 0;
    if (IsInline(input)) {
        // The size stops at the first NUL byte, so a NUL embedded in the text ends the inline
        // document there.
        bytes = std::strlen(input.c_str() + kInlinePrefixLength);
        // The memory source points into the storage of input and does not adopt it (the last
        // argument is false), which is why input must outlive the source.
        return std::make_unique<xercesc::MemBufInputSource>(
            reinterpret_cast<const XMLByte*>(input.c_str() + kInlinePrefixLength), bytes, "Quorvex",
            false);
    }
    // A caller that passes urls = false must check for null here, whereas parseXML uses the
    // default and gets a source.
    if (!urls && QvexInputStream::IsUrl(input)) return nullptr;
    std::error_code unknown;
    // This overload of file_size reports failure through the error code instead of throwing, so a
    // missing file or a URL gives size 0, which means unknown.
    const std::uintmax_t size = std::filesystem::file_size(input, unknown);
    bytes = unknown ? 0 : static_cast<std::size_t>(size);
    // Through the access policy, never the parser's own file and network access.
    return std::make_unique<QvexInputSource>(input);
}

bool parseXML(LimitedDOMParser& parser, const std::string& input, _QUORVEX_RESULT& result) {
    QLOG("parseXML", "Entering parseXML...");
    // The reporter lives on this stack; settings is declared after it and is therefore destroyed
    // first, taking the reporter off the parser before the reporter goes away.
    DOMTreeErrorReporter reporter;
    // The default limits bound the number of entity expansions ("billion laughs").
    const ParseSettings settings(parser, &reporter, parser.Limits());
    // Namespace handling, entity reference nodes and the two DTD and entity switches below stay
    // set on the caller's parser afterwards; only the handler and the limits are restored.
    parser.setDoNamespaces(true);
    parser.setCreateEntityReferenceNodes(true);
    // Inputs come from web pages: no external DTD or entity may reach the file system or
    // the network.
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    try {
        std::size_t bytes = 0;
        const std::unique_ptr<xercesc::InputSource> source = DocumentSource(input, bytes);
        // The size must be set before parse so that the parser's size bounds know the input
        // length, where 0 means unknown.
        parser.SetDocumentBytes(bytes);
        parser.parse(*source);
        // The parse fails when either the parser's own error count or the reporter says so, and
        // the report text then lists each collected error.
        if (parser.getErrorCount() != 0 || reporter.getSawErrors()) {
            SetErrorCode(result, QVEX_RESULT_PARSE_ERROR, reporter.getErrorText());
            return false;
        }
        return true;
    } catch (const DocumentLimitExceeded& e) {
        QLOG("parseXML", "Document refused: %s", e.what());
        SetErrorCode(result, QVEX_RESULT_PARSE_ERROR, e.MessageNumber(), 0);
    } catch (const xercesc::XMLException& e) {
        SetErrorCode(result, QVEX_RESULT_PARSE_ERROR, MessageText(e.getMessage()));
    } catch (const xercesc::DOMException& e) {
        SetErrorCode(result, QVEX_RESULT_DOM_EXCEPTION, MessageText(e.getMessage()));
    } catch (const xercesc::OutOfMemoryException&) {
        SetErrorCode(result, QVEX_RESULT_PARSE_ERROR, QVEX_MSG_DOCUMENT_OUT_OF_MEMORY, 0);
    } catch (const std::bad_alloc&) {
        SetErrorCode(result, QVEX_RESULT_PARSE_ERROR, QVEX_MSG_DOCUMENT_OUT_OF_MEMORY, 0);
    } catch (const std::exception& e) {
        QLOG("parseXML", "signX - exception %s, cause %s", typeid(e).name(), e.what());
        SetErrorCode(result, QVEX_RESULT_UNCLASSIFIED, "");
    } catch (...) {
        QLOG("parseXML", "signX - Unknown exception");
        // An exception of unknown type is still stored as a parse error.
        SetErrorCode(result, QVEX_RESULT_PARSE_ERROR, "");
    }
    // This line is reached only through one of the handlers above, each of which has already
    // stored its error.
    return false;
}

namespace {

// Serialises `node` into `target` (with `encoding`; null: the serialiser's default).
void Serialise(xercesc::DOMNode* node, const XMLCh* encoding, ResultTarget& target) {
    // The implementation registered for the "Core" feature supplies both the LS serializer and the
    // LS output.
    static const XMLCh kCore[] = u"Core";
    xercesc::DOMImplementation* implementation =
        xercesc::DOMImplementationRegistry::getDOMImplementation(kCore);
    // Both objects are released by their handles when the function ends, on the throwing path as
    // well.
    XmlHandles::Ptr<xercesc::DOMLSSerializer> serializer(implementation->createLSSerializer());
    XmlHandles::Ptr<xercesc::DOMLSOutput> output(implementation->createLSOutput());
    // The output writes straight into target, so the document's bytes are never held in a second
    // buffer.
    output->setByteStream(&target);
    if (encoding != nullptr) output->setEncoding(encoding);

    QLOG("getXMLResult", "About to write output...");
    // A serializer that gives up returns false with part of the document written: that
    // part must not pass for the result.
    if (!serializer->write(node, output.get())) {
        // The error uses the library's own SERIALIZE_ERR type and message, so callers handle it
        // like any other serializer failure. The partly filled target is destroyed together with
        // its buffer, so result receives none of it.
        throw xercesc::DOMLSException(xercesc::DOMLSException::SERIALIZE_ERR,
                                      xercesc::XMLDOMMsg::SERIALIZE_ERR,
                                      xercesc::XMLPlatformUtils::fgMemoryManager);
    }
}

// The target's buffer moves into the record and any earlier cXML is overwritten, not freed, so the
// caller must have none or must free it first.
void Hand(ResultTarget& target, _QUORVEX_RESULT& result) {
    std::size_t length = 0;
    result.cXML = target.Release(length);
    result.xmlLength = static_cast<int64_t>(length);
    QLOG("getXMLResult", "Output written, length %d", static_cast<int>(length));
}

}  // namespace

void getXMLResult(xercesc::DOMNode* node, const XMLCh* encoding, _QUORVEX_RESULT& result,
                  std::size_t expectedBytes) {
    // What a signature or an encryption adds; pages a guess too large leaves untouched cost
    // no memory.
    ResultTarget target(expectedBytes + expectedBytes / 4 + 64 * 1024);
    Serialise(node, encoding, target);
    Hand(target, result);
}

void getXMLResultBetween(xercesc::DOMElement* element, std::string_view before,
                         std::string_view after, _QUORVEX_RESULT& result) {
    // The sizes of before and after are known exactly, so only the element's own bytes are
    // guessed, at 64 KiB, with before written first and after last.
    ResultTarget target(before.size() + after.size() + 64 * 1024);
    target.writeChars(reinterpret_cast<const XMLByte*>(before.data()), before.size(), nullptr);
    // A null encoding selects the serializer's default, UTF-8, which matches the bytes of before
    // and after.
    Serialise(element, nullptr, target);
    target.writeChars(reinterpret_cast<const XMLByte*>(after.data()), after.size(), nullptr);
    Hand(target, result);
}

// The parts are separated by CR LF, and a part whose conversion throws stays empty instead of
// ending the report.
std::string printErrorMsg(const xercesc::SAXParseException& exc) {
    std::string text = "Error at file ";
    text += MessageText(exc.getSystemId());
    text += "\r\nline ";
    text += std::to_string(exc.getLineNumber());
    text += "\r\ncolumn ";
    text += std::to_string(exc.getColumnNumber());
    text += "\r\nMessage: ";
    text += MessageText(exc.getMessage());
    return text;
}

// The last dot is searched in the whole path, directories included. For example, "a.b/c" gives
// "b/c", "name" gives "name" and "file." gives "".
std::string extractFileExt(const std::string& path) {
    const std::string::size_type dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

std::string getMimeType(const std::string& path) {
    // Each byte is lowered through unsigned char, so bytes above 127 never reach tolower as
    // negative values, and "PDF" then matches "pdf".
    std::string extension = extractFileExt(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const MimeRow& row : kMimeTypes) {
        if (extension == row.extension) return row.type;
    }
    // This is also the result for an empty extension, and callers compare against this exact text.
    return "Unknown";
}

// For example, "xml:<a/>" and "C:\DATA.XML" both count as XML, while "a.xml.bak" does not.
bool isXMLFile(const std::string& input) {
    if (StartsWithNoCase(input, kInlinePrefix)) return true;
    // Exactly the last four bytes are compared, the dot included.
    return input.size() >= 4 && strcasecmp(input.c_str() + input.size() - 4, ".xml") == 0;
}

void fixFileUrl(std::string& url) {
    // https joins the schemes left alone: as a "local path" it became a file URL that
    // names nothing.
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") ||
        StartsWithNoCase(url, "ftp://") || StartsWithNoCase(url, "file:///")) {
        return;
    }
    if (StartsWithNoCase(url, "file://")) {
        url.replace(0, 7, "file:///");
        return;
    }
    // A path may hold bytes a URL may not (a space is common): unescaped, the URL names no
    // file for the URL streams and the URI parser.
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped = "file:///";
    for (const char c : url) {
        // Backslashes become slashes before the plain test, so they are never escaped.
        const unsigned char byte = static_cast<unsigned char>(c == '\\' ? '/' : c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') ||
                           (byte != 0 && std::strchr("-._~!$&'()*+,;=:@/", byte) != nullptr);
        if (plain) {
            escaped += static_cast<char>(byte);
        } else {
            escaped += '%';
            // Each half of the byte becomes one upper-case hex digit, so 0xE9 gives "%E9", and
            // UTF-8 text is escaped byte by byte.
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        }
    }
    url = std::move(escaped);
}

std::vector<unsigned char> makeDigestFromFile(const std::string& input, bool* complete) {
    // The SHA-1 hash comes from whatever crypto provider is installed, and unique_ptr deletes it
    // on every way out.
    std::unique_ptr<XSECCryptoHash> hash(
        XSECPlatformUtils::g_cryptoProvider->hash(XSECCryptoHash::HASH_SHA1));
    hash->reset();
    bool whole = true;
    if (IsInline(input)) {
        const char* data = input.c_str() + kInlinePrefixLength;
        std::size_t left = std::strlen(data);
        while (left > 0) {
            // Inline text is fed in chunks, so each length fits the unsigned int the hash call
            // takes.
            const std::size_t chunk = std::min(left, kDigestChunk);
            hash->hash(reinterpret_cast<unsigned char*>(const_cast<char*>(data)),
                       static_cast<unsigned int>(chunk));
            data += chunk;
            left -= chunk;
        }
    } else {
        const std::unique_ptr<QvexInputStream> stream = QvexInputStream::Open(input);
        std::vector<unsigned char> buffer(kDigestChunk);
        try {
            // readBytes returns 0 at the end of the input, which ends the loop. A read error
            // raised as XMLException keeps the digest of what was read before it and marks the
            // digest incomplete.
            while (const XMLSize_t got = stream->readBytes(buffer.data(), buffer.size()))
                hash->hash(buffer.data(), static_cast<unsigned int>(got));
        } catch (const xercesc::XMLException&) {
            whole = false;
        }
    }
    // 64 bytes have room for any digest the provider returns, and finish reports how many it
    // wrote, 20 for SHA-1.
    unsigned char digest[64];
    const unsigned int length = hash->finish(digest, sizeof digest);
    if (complete != nullptr) *complete = whole;
    return std::vector<unsigned char>(digest, digest + length);
}

std::string MakeUuidString() {
    // The generator is seeded only on the first call, from the current time in seconds.
    static bool seeded = false;
    if (!seeded) {
        std::srand(static_cast<unsigned int>(std::time(nullptr)));
        seeded = true;
    }
    // Two values from rand supply every varying digit: r1 fills the first group (low half, then
    // high half), and r2 fills the fourth group and the first four digits of the last.
    const unsigned int r1 = static_cast<unsigned int>(std::rand());
    const unsigned int r2 = static_cast<unsigned int>(std::rand());
    char text[37];
    // For example, r1 = 0x12345678 and r2 = 0x9abc give "56781234-0000-0000-9abc-000000000000",
    // which is 36 characters plus the NUL that text[37] holds.
    std::snprintf(text, sizeof text, "%04x%04x-%04x-%04x-%04x-%04x%04x%04x", r1 & 0xffffu, r1 >> 16,
                  0u, 0u, r2 & 0xffffu, r2 >> 16, 0u, 0u);
    return text;
}
