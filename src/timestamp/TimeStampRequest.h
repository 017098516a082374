#pragma once

// A request for a timestamp over a SHA-1 digest: `ts:TimeStampRequest`. Requests are only
// written. Copyable; main thread; needs an initialised XML parser library to write.

#include <string>
#include <vector>
#include <xercesc/util/XercesDefs.hpp>

#include "timestamp/Digest.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

class TimeStampRequest {
public:
    // A request over the 20 bytes `digest` with the XML-DSig SHA-1 digest method, no
    // policy and no nonce. Throws XMLTimeStampException when `digest` is not 20 bytes.
    explicit TimeStampRequest(const std::vector<unsigned char>& digest);

    // Draws a new nonce, keeps it and returns it: two numbers below 2^31 from the
    // cryptographic random generator, each in decimal without padding, the first first
    // (2 to 20 digits). Throws XMLTimeStampException when the generator fails.
    std::string setNonce();

    // "" (the default) writes no `ts:Policy`.
    void setPolicy(const std::string& policy) { policy_ = policy; }
    const std::string& getPolicy() const { return policy_; }
    // "" until setNonce; "" writes no `ts:Nonce`.
    const std::string& getNonce() const { return nonce_; }
    const Digest& getDigest() const { return digest_; }

    // A new `ts:TimeStampRequest` element of `doc` (not inserted), which declares the "ts"
    // prefix: `ts:Policy` with "id" when there is a policy, `ts:Digest`, and `ts:Nonce` with
    // the nonce as text when there is one. Raises the DOM library's exceptions only.
    xercesc::DOMElement* toElement(xercesc::DOMDocument* doc) const;

private:
    std::string policy_;
    Digest digest_;
    std::string nonce_;
};
