#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/keystore/KeyFileCache.h"
#include "platform/keystore/KeyStore.h"

namespace Platform {

// The operating system's bundle of trust anchors (PEM or DER certificates in one file). It is
// large (about 150 certificates): the key store reads it only when it must (listing Root,
// or a chain its own anchors do not decide).
class SystemRoots {
public:
    // Debian's bundle.
    static const char kDefaultFile[];

    // The bundle named by default: kDefaultFile unless $QUORVEX_SYSTEM_ROOTS is "0" (then
    // none: an empty name).
    static std::string ConfiguredFile();

    // Every certificate of `file`, in file order; null for an empty name or a file that
    // cannot be found. Parsed once per process and again only when the file changed.
    static std::shared_ptr<const CachedKeyFile> Read(const std::string& file);
};

}  // namespace Platform
