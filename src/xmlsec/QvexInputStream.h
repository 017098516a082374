#pragma once

#include <memory>
#include <string>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>

#include "platform/AccessPolicy.h"
#include "support/URLStream.h"

XERCES_CPP_NAMESPACE_BEGIN
class XMLUri;
XERCES_CPP_NAMESPACE_END

// The bytes of a document the engine reads from outside: a local file or a URL, as the XML
// libraries read them. Every input of an operation (documents to parse, files to digest,
// references, RetrievalMethod targets) is read through this class, so the access policy
// decides for all of them:
// - a local file (a path, or a file URL of this machine) is read in chunks from a plain file
//   stream opened by Platform::AccessPolicy::OpenForReading (never in the key store, only a
//   regular file, at most the size cap);
// - http, https and ftp URLs through the URL streams (which apply the network rules);
// - anything else is refused.
// Every failure, whatever its cause (refused, missing, unreachable, too large, too slow),
// raises the same read error, so a page cannot tell them apart. One thread; the XML-security
// library owns and deletes the streams its resolvers return.
class QvexInputStream : public xercesc::BinInputStream {
public:
    // Opens the absolute URL `uri`.
    explicit QvexInputStream(const xercesc::XMLUri& uri);
    // Opens `input`: a URL when it starts with a scheme and "://" or with "file:" (any case),
    // otherwise a local path.
    static std::unique_ptr<QvexInputStream> Open(const std::string& input);
    // Whether Open takes `input` for a URL: "scheme://" or "file:" (any case) at the start.
    static bool IsUrl(const std::string& input);
    // Opens the local file at `path` (never a URL).
    static std::unique_ptr<QvexInputStream> OpenFile(const std::string& path);
    ~QvexInputStream() override;
    QvexInputStream(const QvexInputStream&) = delete;
    QvexInputStream& operator=(const QvexInputStream&) = delete;

    // Bytes delivered so far.
    XMLFilePos curPos() const override;

    // Waits for the next bytes and copies at most `maxToRead` of them into `toFill`; 0 at
    // the end of the data (and for `maxToRead` 0). Raises XMLPlatformUtilsException
    // File_CouldNotReadFromFile ("unable to read data from file") for every failure: the
    // input was refused or could not be opened, the transfer failed, or a URL ended without
    // any byte (an unreachable host ends that way, and an empty digest must not pass for the
    // content). An empty local file is read as empty.
    XMLSize_t readBytes(XMLByte* toFill, XMLSize_t maxToRead) override;

    // Null: no content type is reported.
    const XMLCh* getContentType() const override;

    // Whether it is known before reading that nothing can be read (a local file refused or
    // not opened, a URL of a refused scheme); its reads raise the read error.
    bool CannotOpen() const { return local_ ? !file_.IsOpen() : !stream_; }

private:
    QvexInputStream() = default;
    void OpenLocal(const std::string& path);

    std::unique_ptr<URLStream> stream_;
    Platform::ReadableFile file_;
    bool local_ = false;
    XMLFilePos position_ = 0;
};

// A document to parse, read through QvexInputStream::Open; its system id (shown in parse
// errors) is the input as given.
class QvexInputSource : public xercesc::InputSource {
public:
    explicit QvexInputSource(const std::string& input);
    // A new stream the parser owns; null when it cannot be opened (the parser then reports
    // "unable to open primary document entity" with the input, whatever the cause).
    xercesc::BinInputStream* makeStream() const override;

private:
    std::string input_;
};
