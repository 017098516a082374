#include "xmlsec/QvexURIResolver.h"

#include <xercesc/util/XMLUri.hpp>

#include "xmlsec/QvexInputStream.h"

xercesc::BinInputStream* QvexURIResolver::resolveURI(const XMLCh* uri) {
    const xercesc::XMLUri parsed(uri);
    return new QvexInputStream(parsed);
}

void QvexURIResolver::setBaseURI(const XMLCh*) {}

XSECURIResolver* QvexURIResolver::clone() { return new QvexURIResolver(); }
