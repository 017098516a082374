/*
 * Reads the proxy of each kind from the first non-empty variable in its list. ParseEndpoint cuts
 * the value down to host and port by trimming whitespace, then stripping the scheme, the path and
 * the user info. A bracketed IPv6 host is handled separately from a plain one, and ParsePort
 * checks the port text.
 */
#include "support/ProxySettings.h"

#include <cstdlib>
#include <initializer_list>

namespace {

std::string FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return std::string();
}

// The decimal port, or 0 when the text is no port number.
int ParsePort(const std::string& text) {
    // More than five characters cannot be a valid port, and the limit also keeps value far below
    // int overflow before the 65535 check.
    if (text.empty() || text.size() > 5) {
        return 0;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value <= 65535 ? value : 0;
}

}  // namespace

ProxyEndpoint ProxySettings::ParseEndpoint(const std::string& value) {
    const char* const kSpace = " \t\r\n";
    std::string rest;
    const size_t first = value.find_first_not_of(kSpace);
    if (first != std::string::npos) {
        rest = value.substr(first, value.find_last_not_of(kSpace) - first + 1);
    }

    // The order matters: the path is cut before the user info, and rfind takes the last '@', so
    // "user:p@ss@host:80" leaves "host:80".
    const size_t schemeEnd = rest.find("://");
    if (schemeEnd != std::string::npos) {
        rest.erase(0, schemeEnd + 3);
    }
    const size_t pathStart = rest.find_first_of("/?#");
    if (pathStart != std::string::npos) {
        rest.erase(pathStart);
    }
    const size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        rest.erase(0, at + 1);
    }

    ProxyEndpoint endpoint;
    std::string portText;
    // The host keeps its brackets; without a closing bracket the endpoint stays empty and so
    // counts as disabled.
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            return endpoint;
        }
        endpoint.host = rest.substr(0, close + 1);
        if (close + 1 < rest.size() && rest[close + 1] == ':') {
            portText = rest.substr(close + 2);
        }
    } else {
        // With no colon, substr(0, npos) keeps all of rest as host and the port stays 0;
        // "proxy:3128" gives host "proxy" and port 3128.
        const size_t colon = rest.rfind(':');
        endpoint.host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            portText = rest.substr(colon + 1);
        }
    }
    endpoint.port = endpoint.host.empty() ? 0 : ParsePort(portText);
    return endpoint;
}

ProxySettings ProxySettings::FromEnvironment() {
    ProxySettings settings;
    settings.http = ParseEndpoint(FirstSet({"http_proxy", "HTTP_PROXY"}));
    settings.socks = ParseEndpoint(FirstSet({"socks_proxy", "all_proxy", "ALL_PROXY"}));
    return settings;
}
