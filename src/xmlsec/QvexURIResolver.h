#pragma once

#include <xsec/framework/XSECURIResolver.hpp>

// Resolves the references of a signature whose URIs point outside the document: any
// absolute URL the URL streams can open, read through QvexInputStream. Same-document
// references never reach it. Stateless; one thread at a time.
class QvexURIResolver : public XSECURIResolver {
public:
    QvexURIResolver() = default;
    ~QvexURIResolver() override = default;
    QvexURIResolver(const QvexURIResolver&) = delete;
    QvexURIResolver& operator=(const QvexURIResolver&) = delete;

    // A new QvexInputStream over `uri`, owned by the caller. Raises the XML library's
    // MalformedURLException for a URI it rejects (a relative one, or none).
    xercesc::BinInputStream* resolveURI(const XMLCh* uri) override;

    // Ignored: only absolute URIs are resolved.
    void setBaseURI(const XMLCh* uri) override;

    // A new QvexURIResolver, owned by the caller.
    XSECURIResolver* clone() override;
};
