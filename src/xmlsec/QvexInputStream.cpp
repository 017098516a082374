/*
 * Turns a document name into a byte stream. Open uses IsUrl to choose between a URL, which Xerces
 * parses and the constructor opens, and a local path, which OpenFile opens; both routes end in
 * OpenLocal for files or in a URL stream for http, https and ftp. local_ selects whether readBytes
 * reads file_ or stream_. Open never returns null: a refused input gives a stream that CannotOpen
 * reports, and QvexInputSource gives the parser only streams that pass that check.
 */
#include "xmlsec/QvexInputStream.h"

#include <strings.h>

#include <cctype>
#include <string>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUri.hpp>

#include "support/URLParser.h"
#include "xmlsec/XmlText.h"

namespace {

[[noreturn]] void ThrowReadError() {
    ThrowXML(xercesc::XMLPlatformUtilsException, xercesc::XMLExcepts::File_CouldNotReadFromFile);
}

bool IsOneOf(const std::string& scheme, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (strcasecmp(scheme.c_str(), name) == 0) return true;
    return false;
}

}  // namespace

bool QvexInputStream::IsUrl(const std::string& input) {
    if (strncasecmp(input.c_str(), "file:", 5) == 0) return true;
    const auto colon = input.find("://");
    if (colon == std::string::npos || colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(input[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(input[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

QvexInputStream::QvexInputStream(const xercesc::XMLUri& uri) {
    const std::string scheme = XmlToUtf8(uri.getScheme());
    if (IsOneOf(scheme, {"file"})) {
        const std::string host = XmlToUtf8(uri.getHost());
        // Set before the host check, so a file URL of another host still yields a local stream
        // whose CannotOpen is true.
        local_ = true;
        // A file URL of another machine names nothing here.
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return;
        std::string path = XmlToUtf8(uri.getPath());
        URLParser::ProcessEscapesInplace(path);
        OpenLocal(path);
    } else if (IsOneOf(scheme, {"http", "https", "ftp"})) {
        stream_.reset(CreateURLStream(XmlToUtf8(uri.getUriText()).c_str()));
    }
}

std::unique_ptr<QvexInputStream> QvexInputStream::Open(const std::string& input) {
    if (IsUrl(input)) {
        try {
            const xercesc::XMLUri uri(Utf8ToXml(input).c_str());
            return std::make_unique<QvexInputStream>(uri);
        } catch (const xercesc::XMLException&) {
            return std::unique_ptr<QvexInputStream>(new QvexInputStream());
        }
    }
    return OpenFile(input);
}

std::unique_ptr<QvexInputStream> QvexInputStream::OpenFile(const std::string& path) {
    std::unique_ptr<QvexInputStream> stream(new QvexInputStream());
    stream->local_ = true;
    stream->OpenLocal(path);
    return stream;
}

void QvexInputStream::OpenLocal(const std::string& path) {
    // A NUL would make the system open another file than the one checked.
    if (path.find('\0') != std::string::npos) return;
    file_ = Platform::AccessPolicy::Load().OpenForReading(path);
}

QvexInputStream::~QvexInputStream() = default;

XMLFilePos QvexInputStream::curPos() const { return position_; }

XMLSize_t QvexInputStream::readBytes(XMLByte* toFill, XMLSize_t maxToRead) {
    if (maxToRead == 0) return 0;
    if (local_) {
        // A negative count is the file's read failure; zero is the end of the file.
        const long got = file_.Read(toFill, maxToRead);
        if (got < 0) ThrowReadError();
        position_ += static_cast<XMLFilePos>(got);
        return static_cast<XMLSize_t>(got);
    }
    if (!stream_) ThrowReadError();
    for (;;) {
        const long got = stream_->read(toFill, maxToRead);
        if (got > 0) {
            position_ += static_cast<XMLFilePos>(got);
            return static_cast<XMLSize_t>(got);
        }
        if (got == 0) continue;  // nothing yet: the stream has waited on its socket
        // An HTTP error page is not the document asked for.
        if (got == -1 && position_ > 0 && stream_->ResponseCode() < 400) return 0;
        // Reached for any other negative value, for -1 before any byte arrived, and for -1 after
        // an HTTP status of 400 or more.
        ThrowReadError();
    }
}

const XMLCh* QvexInputStream::getContentType() const { return nullptr; }

QvexInputSource::QvexInputSource(const std::string& input) : input_(input) {
    setSystemId(Utf8ToXml(input).c_str());
}

xercesc::BinInputStream* QvexInputSource::makeStream() const {
    std::unique_ptr<QvexInputStream> stream = QvexInputStream::Open(input_);
    // When the stream is refused, the unique_ptr deletes it; otherwise release hands ownership to
    // the parser.
    return stream->CannotOpen() ? nullptr : stream.release();
}
