#include "xmlsec/QvexInputStream.h"

#include <strings.h>
#include <sys/stat.h>

#include <string>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUri.hpp>

#include "support/URLParser.h"
#include "xmlsec/XmlText.h"

namespace {

// Whether `uri` is a file URL of this machine naming an existing empty regular file. The URL
// stream ends a missing file and an empty one alike; only the second has content.
bool IsEmptyLocalFile(const xercesc::XMLUri& uri) {
    const std::string scheme = XmlToUtf8(uri.getScheme());
    const std::string host = XmlToUtf8(uri.getHost());
    if (strcasecmp(scheme.c_str(), "file") != 0 ||
        !(host.empty() || strcasecmp(host.c_str(), "localhost") == 0)) {
        return false;
    }
    std::string path = XmlToUtf8(uri.getPath());
    URLParser::ProcessEscapesInplace(path);
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size == 0;
}

[[noreturn]] void ThrowReadError() {
    ThrowXML(xercesc::XMLPlatformUtilsException, xercesc::XMLExcepts::File_CouldNotReadFromFile);
}

}  // namespace

QvexInputStream::QvexInputStream(const xercesc::XMLUri& uri)
    : stream_(CreateURLStream(XmlToUtf8(uri.getUriText()).c_str())),
      mayBeEmpty_(IsEmptyLocalFile(uri)) {}

QvexInputStream::~QvexInputStream() = default;

XMLFilePos QvexInputStream::curPos() const { return position_; }

XMLSize_t QvexInputStream::readBytes(XMLByte* toFill, XMLSize_t maxToRead) {
    if (!stream_) ThrowReadError();
    // A stream asked for nothing answers "nothing yet" for ever.
    if (maxToRead == 0) return 0;
    for (;;) {
        const long got = stream_->read(toFill, maxToRead);
        if (got > 0) {
            position_ += static_cast<XMLFilePos>(got);
            return static_cast<XMLSize_t>(got);
        }
        if (got == 0) continue;  // nothing yet
        if (got == -1 && (position_ > 0 || mayBeEmpty_)) return 0;
        ThrowReadError();
    }
}

const XMLCh* QvexInputStream::getContentType() const { return nullptr; }
