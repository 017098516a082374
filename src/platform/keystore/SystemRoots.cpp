/*
 * Names the system trust-anchor bundle and reads it through the process-wide KeyFileCache, which
 * does the parsing.
 */
#include "platform/keystore/SystemRoots.h"

#include <cstdlib>
#include <cstring>

namespace Platform {

const char SystemRoots::kDefaultFile[] = "/etc/ssl/certs/ca-certificates.crt";

std::string SystemRoots::ConfiguredFile() {
    const char* flag = getenv("QUORVEX_SYSTEM_ROOTS");
    // Only the exact value "0" turns the bundle off; an unset variable or any other value keeps
    // the default file.
    return flag && std::strcmp(flag, "0") == 0 ? std::string() : kDefaultFile;
}

std::shared_ptr<const CachedKeyFile> SystemRoots::Read(const std::string& file) {
    if (file.empty()) return nullptr;
    return KeyFileCache::Instance().Certificates(file, KeyFileCache::Kind::Certificates,
                                                 "ListCertificates");
}

}  // namespace Platform
