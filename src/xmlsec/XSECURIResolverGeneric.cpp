/*
 * Ignores each reference's URI and opens the base URI as a local file, raising when no base URI is
 * set.
 */
#include "xmlsec/XSECURIResolverGeneric.h"

#include <memory>
#include <xsec/framework/XSECException.hpp>

#include "xmlsec/QvexInputStream.h"

xercesc::BinInputStream* XSECURIResolverGeneric::resolveURI(const XMLCh*) {
    if (!base_) {
        throw XSECException(XSECException::ErrorOpeningURI,
                            "XSECURIResolverGeneric - URI not set.");
    }
    // OpenFile always treats the text as a path, so even a "file:" prefix is not read as a URL;
    // release hands ownership to the caller.
    return QvexInputStream::OpenFile(XmlToUtf8(base_->c_str())).release();
}

void XSECURIResolverGeneric::setBaseURI(const XMLCh* uri) {
    if (uri == nullptr) {
        base_.reset();
    } else {
        base_ = XmlString(uri);
    }
}

XSECURIResolver* XSECURIResolverGeneric::clone() {
    auto copy = std::make_unique<XSECURIResolverGeneric>();
    copy->base_ = base_;
    return copy.release();
}
