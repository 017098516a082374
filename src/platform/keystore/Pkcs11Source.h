#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/keystore/KeySource.h"
#include "platform/keystore/TokenSource.h"

namespace Platform {

// The smart cards and tokens of the user: the PKCS#11 modules named in the file
// `pkcs11-modules` of the key-store folder (one module path a line; empty lines and lines
// starting with "#" are ignored), then the modules registered with p11-kit, except its trust
// policy modules (the system's trust anchors, no identities) and those listed already. The
// file is read on every call, p11-kit's list once per process. Identities are shown with
// their token's label.
std::unique_ptr<KeySource> CreatePkcs11Source(const std::string& keyStoreDirectory);

// The modules that source reads: those of `keyStoreDirectory`/pkcs11-modules, then p11-kit's
// registered modules (asked once per process), each module once.
std::vector<TokenModule> Pkcs11Modules(const std::string& keyStoreDirectory);

}  // namespace Platform
