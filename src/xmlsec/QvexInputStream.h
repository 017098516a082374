#pragma once

#include <memory>
#include <xercesc/util/BinInputStream.hpp>

#include "support/URLStream.h"

XERCES_CPP_NAMESPACE_BEGIN
class XMLUri;
XERCES_CPP_NAMESPACE_END

// The bytes of an absolute URL (file, http, https, ftp and the other schemes of the URL
// streams) as the XML libraries read them. Made by QvexURIResolver; the XML-security
// library owns and deletes it. One thread.
class QvexInputStream : public xercesc::BinInputStream {
public:
    // Opens `uri` with CreateURLStream; a stream that cannot be opened is reported by the
    // first readBytes.
    explicit QvexInputStream(const xercesc::XMLUri& uri);
    ~QvexInputStream() override;
    QvexInputStream(const QvexInputStream&) = delete;
    QvexInputStream& operator=(const QvexInputStream&) = delete;

    // Bytes delivered so far.
    XMLFilePos curPos() const override;

    // Waits for the next bytes and copies at most `maxToRead` of them into `toFill`; 0 at
    // the end of the data (and for `maxToRead` 0). Raises XMLPlatformUtilsException
    // File_CouldNotReadFromFile ("unable to read data from file") when the stream could not
    // be opened, failed, or ended without any byte: the URL stream ends that way when the
    // host is unknown or refuses the connection, and an empty digest must not pass for the
    // content. An existing empty local file (file URL) is read as empty.
    XMLSize_t readBytes(XMLByte* toFill, XMLSize_t maxToRead) override;

    // Null: no content type is reported.
    const XMLCh* getContentType() const override;

private:
    std::unique_ptr<URLStream> stream_;
    XMLFilePos position_ = 0;
    bool mayBeEmpty_ = false;  // the URL names an existing empty local file
};
