// The enveloped signature over a whole document made without a DOM of the document: the
// document is streamed once (StreamedDocument) for its canonical bytes and its document
// element, the signature is built and signed on a small DOM of that element alone, and the
// output is the input's own bytes with the signature put before the document element's end
// tag.
#include <strings.h>

#include <cctype>
#include <memory>
#include <string>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xsec/dsig/DSIGSignature.hpp>

#include "engine/QvexCode.h"
#include "engine/SignContext.h"
#include "engine/StreamedDocument.h"
#include "support/Logger.h"
#include "xmlsec/QvexInputStream.h"

namespace {

// The bytes of a local file, read through the access policy; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& bytes) {
    try {
        const std::unique_ptr<QvexInputStream> stream = QvexInputStream::OpenFile(path);
        if (stream->CannotOpen()) return false;
        XMLByte chunk[64 * 1024];
        while (const XMLSize_t n = stream->readBytes(chunk, sizeof chunk))
            bytes.append(reinterpret_cast<const char*>(chunk), n);
        return true;
    } catch (...) {
        return false;
    }
}

// Whether the bytes are UTF-8 by their XML declaration (none, or one naming UTF-8) and
// begin with markup (no UTF-16 or UTF-32).
bool IsUtf8Document(const std::string& bytes) {
    std::size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (bytes.compare(at, 5, "<?xml") == 0) {
        const std::size_t end = bytes.find("?>", at);
        if (end == std::string::npos) return false;
        const std::string declaration = bytes.substr(at, end - at);
        const std::size_t name = declaration.find("encoding");
        if (name == std::string::npos) return true;
        const std::size_t quote = declaration.find_first_of("\"'", name);
        if (quote == std::string::npos) return false;
        const std::size_t close = declaration.find(declaration[quote], quote + 1);
        return close != std::string::npos &&
               strcasecmp(declaration.substr(quote + 1, close - quote - 1).c_str(), "UTF-8") == 0;
    }
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return at < bytes.size() && bytes[at] == '<';
}

// Whether only white space, comments and processing instructions follow `at`.
bool OnlyMiscFrom(const std::string& bytes, std::size_t at) {
    while (at < bytes.size()) {
        if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
            continue;
        }
        const char* close = bytes.compare(at, 4, "<!--") == 0 ? "-->"
                            : bytes.compare(at, 2, "<?") == 0 ? "?>"
                                                              : nullptr;
        if (!close) return false;
        const std::size_t end = bytes.find(close, at + 2);
        if (end == std::string::npos) return false;
        at = end + std::char_traits<char>::length(close);
    }
    return true;
}

// Where the end tag of the document element `qname` begins; npos when there is none (an
// empty-element tag) or when the comments and processing instructions after the document
// element hold so many look-alikes that finding it would take more than a few passes over them.
std::size_t RootEndTag(const std::string& bytes, const std::string& qname) {
    constexpr int kMostTries = 8;
    const std::string open = "</" + qname;
    std::size_t at = bytes.rfind(open);
    for (int tries = 0; at != std::string::npos && tries < kMostTries;
         ++tries, at = at == 0 ? std::string::npos : bytes.rfind(open, at - 1)) {
        std::size_t end = at + open.size();
        while (end < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[end]))) ++end;
        if (end < bytes.size() && bytes[end] == '>' && OnlyMiscFrom(bytes, end + 1)) return at;
    }
    return std::string::npos;
}

}  // namespace

bool SignEnvelopedStreamed(SignContext& ctx) {
    const std::string paths = RecordText(ctx.prop.cXmlNodePaths);
    const std::string signatureType = RecordText(ctx.prop.cSignatureType);
    if (paths != "X;" || !signatureType.empty() || !RecordText(ctx.prop.cReferences).empty())
        return false;
    std::string bytes;
    if (ctx.inputs.compare(0, 4, "XML:") == 0)
        bytes = ctx.inputs.substr(4);
    else if (ctx.inlineXml || ctx.inlineBase64 || QvexInputStream::IsUrl(ctx.inputs) ||
             !ReadFile(ctx.inputs, bytes))
        return false;
    if (!IsUtf8Document(bytes)) return false;
    auto streamed = std::make_unique<StreamedDocument>(StreamedDocument::Expect::kNoSignature);
    const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()),
                                            bytes.size(), "Quorvex", false);
    if (!streamed->Read(source, bytes.size())) return false;
    xercesc::DOMDocument* doc = streamed->SmallDocument();
    const std::size_t endTag =
        RootEndTag(bytes, XmlToUtf8(doc->getDocumentElement()->getTagName()));
    if (endTag == std::string::npos) return false;

    ctx.document = doc;
    ctx.streamed = std::move(streamed);
    ctx.streamedInput = std::move(bytes);
    ctx.streamedInsertAt = endTag;
    return true;
}
