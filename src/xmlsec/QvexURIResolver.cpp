/*
 * Hands each external reference URI to QvexInputStream and records it in a string shared with
 * every clone.
 */
#include "xmlsec/QvexURIResolver.h"

#include <xercesc/util/XMLUri.hpp>

#include "xmlsec/QvexInputStream.h"
#include "xmlsec/XmlText.h"

xercesc::BinInputStream* QvexURIResolver::resolveURI(const XMLCh* uri) {
    *lastUri_ = uri ? uri : u"";
    const xercesc::XMLUri parsed(uri);
    return new QvexInputStream(parsed);
}

void QvexURIResolver::setBaseURI(const XMLCh*) {}

XSECURIResolver* QvexURIResolver::clone() { return new QvexURIResolver(lastUri_); }

std::string QvexURIResolver::LastUri() const { return XmlToUtf8(lastUri_->c_str()); }
