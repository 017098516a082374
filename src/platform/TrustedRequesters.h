#pragma once

#include <string>
#include <vector>

namespace Platform {

// One party allowed to submit hash-signing requests: the subject DN of its certificate and
// the issuer DN that certificate must carry, in the form Certificate::SubjectDN and IssuerDN
// give them.
struct TrustedRequester {
    std::string subjectDN;
    std::string issuerDN;
};

// The trusted request signers of the deployment: the text file "trusted-requesters" in the key
// store folder. One signer a line: subject DN, a tab, issuer DN. Empty lines and lines starting
// with "#" are comments; a line without a tab (or with an empty DN) is skipped. A missing or
// unreadable file trusts nobody. Reads the file anew on every call; entries in file order.
std::vector<TrustedRequester> LoadTrustedRequesters();
// The same from the given file.
std::vector<TrustedRequester> LoadTrustedRequestersFile(const std::string& path);

}  // namespace Platform
