#pragma once

#include <memory>

#include "platform/keystore/KeyStore.h"

namespace Crypto {

// The process-wide digest service HashMac uses: on this platform the key store's digests
// (there is no separate cryptographic service provider to attach). Lives from first use
// until Release or the end of the process.
class CSSMEngine {
public:
    CSSMEngine(const CSSMEngine&) = delete;
    CSSMEngine& operator=(const CSSMEngine&) = delete;

    // The single instance, created on first use. Safe from any thread.
    static CSSMEngine* Get();
    // Deletes the instance; pointers obtained before must not be used afterwards.
    static void Release();

    // A new digest owned by the caller, or null when the algorithm is unavailable.
    std::unique_ptr<::Platform::Digest> CreateDigest(::Platform::DigestType type) const;

private:
    CSSMEngine();
    ~CSSMEngine();
    friend struct std::default_delete<CSSMEngine>;

    std::unique_ptr<::Platform::KeyStore> service_;
};

}  // namespace Crypto
