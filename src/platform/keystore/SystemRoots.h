#pragma once

#include <string>
#include <vector>

#include "platform/keystore/KeyStore.h"

namespace Platform {

// The operating system's bundle of trust anchors (PEM or DER certificates in one file).
class SystemRoots {
public:
    // Debian's bundle.
    static const char kDefaultFile[];

    // The bundle named by default: kDefaultFile unless $QUORVEX_SYSTEM_ROOTS is "0" (then
    // none: an empty name).
    static std::string ConfiguredFile();

    // The DER bytes of every certificate of `file`, in file order; none for an empty name or
    // a file that cannot be read (logged).
    static std::vector<Bytes> List(const std::string& file);
};

}  // namespace Platform
