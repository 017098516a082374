#pragma once

#include <memory>
#include <xsec/framework/XSECProvider.hpp>

// Owning handles for the Xerces objects a unit makes and for the signatures and ciphers an
// XML-Security-C provider hands out: every unit that keeps one uses these.
namespace XmlHandles {

// Xerces objects that go with their own release(): documents, serializers, outputs,
// tree walkers.
struct Release {
    template <typename T>
    void operator()(T* object) const {
        object->release();
    }
};
template <typename T>
using Ptr = std::unique_ptr<T, Release>;

// Signatures and ciphers go back to the provider that made them, which must outlive them.
struct ReleaseSignature {
    XSECProvider* provider;
    void operator()(DSIGSignature* signature) const { provider->releaseSignature(signature); }
};
struct ReleaseCipher {
    XSECProvider* provider;
    void operator()(XENCCipher* cipher) const { provider->releaseCipher(cipher); }
};
using SignaturePtr = std::unique_ptr<DSIGSignature, ReleaseSignature>;
using CipherPtr = std::unique_ptr<XENCCipher, ReleaseCipher>;

}  // namespace XmlHandles
