/*
 * Reads the deployment's list of request signers, each line a subject DN and an issuer DN split by
 * a tab, from the key store folder or from a given path.
 */
#include "platform/TrustedRequesters.h"

#include <fstream>

#include "platform/keystore/FileKeyStore.h"

namespace Platform {

std::vector<TrustedRequester> LoadTrustedRequesters() {
    const std::string folder = FileKeyStore::DefaultDirectory();
    if (folder.empty()) return {};
    return LoadTrustedRequestersFile(folder + "/trusted-requesters");
}

std::vector<TrustedRequester> LoadTrustedRequestersFile(const std::string& path) {
    std::vector<TrustedRequester> entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        // Only the first tab splits the line, so "a\tb\tc" gives subject "a" and issuer "b\tc"; a
        // line starting or ending with its only tab is skipped.
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
        entries.push_back(TrustedRequester{line.substr(0, tab), line.substr(tab + 1)});
    }
    return entries;
}

}  // namespace Platform
