#include "xmlsec/XSECURIResolverGeneric.h"

#include <memory>
#include <xercesc/util/BinFileInputStream.hpp>
#include <xsec/framework/XSECException.hpp>

xercesc::BinInputStream* XSECURIResolverGeneric::resolveURI(const XMLCh*) {
    if (!base_) {
        throw XSECException(XSECException::ErrorOpeningURI,
                            "XSECURIResolverGeneric - URI not set.");
    }
    auto stream = std::make_unique<xercesc::BinFileInputStream>(base_->c_str());
    if (!stream->getIsOpen()) return nullptr;
    return stream.release();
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
