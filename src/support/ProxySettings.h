#pragma once

#include <string>

// One proxy entry: host and port, as the system's proxy settings give them.
struct ProxyEndpoint {
    // Empty when no proxy of this kind is configured. An IPv6 literal keeps its brackets.
    std::string host;
    // 0 when absent or not a valid port number (the proxy's default port then applies).
    int port = 0;

    bool Enabled() const { return !host.empty(); }
};

// The system's proxy settings. On Linux they come from the environment:
//   http:  http_proxy, else HTTP_PROXY;
//   socks: socks_proxy, else all_proxy, else ALL_PROXY.
// A variable that is unset or empty counts as absent. No other variable is read
// (https_proxy, no_proxy, ... play no part).
struct ProxySettings {
    ProxyEndpoint http;
    ProxyEndpoint socks;

    // Reads the settings from the environment now; thread-compatible like getenv.
    static ProxySettings FromEnvironment();

    // Takes host and port from a value such as "host:port", "http://host:port/",
    // "socks4://user@host:port" or "[::1]:8080".
    static ProxyEndpoint ParseEndpoint(const std::string& value);
};
