#pragma once

#include <memory>
#include <string>
#include <xsec/framework/XSECURIResolver.hpp>

// Resolves the references of a signature whose URIs point outside the document: any
// absolute URL the URL streams can open, read through QvexInputStream. Same-document
// references never reach it. Remembers the last URI it was asked for (shared with its
// clones, which the signature library makes), so that a failure can name it. One thread at
// a time.
class QvexURIResolver : public XSECURIResolver {
public:
    QvexURIResolver() : lastUri_(std::make_shared<std::u16string>()) {}
    ~QvexURIResolver() override = default;
    QvexURIResolver(const QvexURIResolver&) = delete;
    QvexURIResolver& operator=(const QvexURIResolver&) = delete;

    // A new QvexInputStream over `uri`, owned by the caller. Raises the XML library's
    // MalformedURLException for a URI it rejects (a relative one, or none).
    xercesc::BinInputStream* resolveURI(const XMLCh* uri) override;

    // Ignored: only absolute URIs are resolved.
    void setBaseURI(const XMLCh* uri) override;

    // A new QvexURIResolver sharing the last URI, owned by the caller.
    XSECURIResolver* clone() override;

    // The last URI this resolver or a clone was asked for (UTF-8), "" after ForgetUri.
    std::string LastUri() const;
    void ForgetUri() { lastUri_->clear(); }

private:
    explicit QvexURIResolver(std::shared_ptr<std::u16string> lastUri)
        : lastUri_(std::move(lastUri)) {}

    std::shared_ptr<std::u16string> lastUri_;
};
