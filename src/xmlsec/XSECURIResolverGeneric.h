#pragma once

#include <optional>
#include <xsec/framework/XSECURIResolver.hpp>

#include "xmlsec/XmlText.h"

// Resolves every reference, whatever its URI, to the bytes of one local file: its base
// URI. Serves detached signatures whose reference URIs are logical names. One thread at a
// time.
class XSECURIResolverGeneric : public XSECURIResolver {
public:
    XSECURIResolverGeneric() = default;
    ~XSECURIResolverGeneric() override = default;
    XSECURIResolverGeneric(const XSECURIResolverGeneric&) = delete;
    XSECURIResolverGeneric& operator=(const XSECURIResolverGeneric&) = delete;

    // `uri` is ignored. A new QvexInputStream over the base URI taken as a local path, owned
    // by the caller; a file that cannot be read raises on the first read. Raises XSECException
    // ErrorOpeningURI "XSECURIResolverGeneric - URI not set." without a base URI.
    xercesc::BinInputStream* resolveURI(const XMLCh* uri) override;

    // Keeps a copy of `uri`; null unsets it.
    void setBaseURI(const XMLCh* uri) override;

    // A new resolver with a copy of the base URI, owned by the caller.
    XSECURIResolver* clone() override;

private:
    std::optional<XmlString> base_;
};
