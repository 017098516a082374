#include "platform/keystore/SystemRoots.h"

#include <cstdlib>
#include <cstring>

#include "platform/keystore/KeyFileParser.h"
#include "platform/keystore/OpenSslSupport.h"

namespace Platform {

const char SystemRoots::kDefaultFile[] = "/etc/ssl/certs/ca-certificates.crt";

std::string SystemRoots::ConfiguredFile() {
    const char* flag = getenv("QUORVEX_SYSTEM_ROOTS");
    return flag && std::strcmp(flag, "0") == 0 ? std::string() : kDefaultFile;
}

std::vector<Bytes> SystemRoots::List(const std::string& file) {
    std::vector<Bytes> roots;
    if (file.empty()) return roots;
    KeyStoreOpenSsl::OpenSslErrorScope errors;
    std::vector<KeyFileParser::Entry> entries;
    KeyFileParser::ReadFile(file, false, entries, "ListCertificates");
    for (KeyFileParser::Entry& entry : entries) roots.push_back(std::move(entry.der));
    return roots;
}

}  // namespace Platform
