#pragma once

namespace Crypto {

// A detached CMS signer and verifier. No operation of the plug-in uses one and this platform
// has no implementation: Platform::CreateCMSignature returns null.
class CMSignature {
public:
    virtual ~CMSignature() = default;
};

}  // namespace Crypto
