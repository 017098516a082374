#include "platform/AccessPolicy.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "support/URLParser.h"

namespace Platform {
namespace {

const char kAllowSite[] = "allow-origin";
const char kDenySite[] = "deny-origin";
const char kAllowOriginsVariable[] = "QUORVEX_ALLOW_ORIGINS";
const char kLocalOrigin[] = "file://";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

int DefaultPort(const std::string& scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

bool Listed(const std::vector<std::string>& origins, const std::string& origin) {
    return std::find(origins.begin(), origins.end(), origin) != origins.end();
}

std::vector<std::string> EnvironmentOrigins() {
    std::vector<std::string> origins;
    const char* list = getenv(kAllowOriginsVariable);
    std::istringstream entries(list ? list : "");
    std::string entry;
    while (std::getline(entries, entry, ','))
        if (const std::string origin = AccessPolicy::OriginOf(entry); !origin.empty())
            origins.push_back(origin);
    return origins;
}

}  // namespace

AccessPolicy AccessPolicy::Load() { return AccessPolicy(Settings::Load()); }

AccessPolicy::AccessPolicy(Settings settings) : settings_(std::move(settings)) {}

std::string AccessPolicy::OriginOf(const std::string& url) {
    const auto first = url.find_first_not_of(" \t");
    const auto last = url.find_last_not_of(" \t");
    if (first == std::string::npos) return std::string();
    std::string scheme, host, path, query;
    int port = -1;
    if (!URLParser::Parse(url.substr(first, last - first + 1), scheme, host, port, path, query,
                          false))
        return std::string();
    scheme = Lower(scheme);
    if (scheme == "file") return kLocalOrigin;
    if (scheme.empty() || host.empty()) return std::string();
    host = Lower(host);
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    std::string origin = scheme + "://" + host;
    if (port >= 0 && port != DefaultPort(scheme)) origin += ":" + std::to_string(port);
    return origin;
}

AccessPolicy::SiteStatus AccessPolicy::Site(const std::string& origin) const {
    if (origin.empty()) return SiteStatus::Denied;
    if (origin == kLocalOrigin || Listed(EnvironmentOrigins(), origin)) return SiteStatus::Allowed;
    if (Listed(settings_.All(kDenySite), origin)) return SiteStatus::Denied;
    if (Listed(settings_.All(kAllowSite), origin)) return SiteStatus::Allowed;
    return SiteStatus::Ask;
}

bool AccessPolicy::RememberSite(const std::string& origin, bool allowed) {
    if (origin.empty()) return false;
    settings_.Remove(kAllowSite, origin);
    settings_.Remove(kDenySite, origin);
    settings_.Add(allowed ? kAllowSite : kDenySite, origin);
    return settings_.Save();
}

}  // namespace Platform
