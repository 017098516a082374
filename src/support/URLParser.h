#pragma once

#include <string>

// Splits URLs into their parts (uriparser). Stateless; safe from any thread.
class URLParser {
public:
    // Parses `url` (RFC 3986). On success returns true and sets:
    //   scheme, host: those parts, empty when absent (an IPv6 host without brackets);
    //   port: the URL's port when it has one, otherwise left as the caller set it;
    //   path: "/" followed by the non-empty path segments joined with "/", or empty when
    //         there is none ("ldap://h/o=x,c=y" gives "/o=x,c=y");
    //   query: the query text, followed by "#" and the fragment when there is one.
    // With `unescape`, scheme, host, path and query are percent-decoded.
    // Returns false, leaving every output unchanged, on a syntax error or a port above
    // 65535.
    static bool Parse(const std::string& url, std::string& scheme, std::string& host, int& port,
                      std::string& path, std::string& query, bool unescape);

    // Replaces every %XX escape by its byte; '+' stays '+', malformed escapes stay as
    // they are. Embedded NUL bytes, given or decoded, are kept.
    static void ProcessEscapesInplace(std::string& text);
};
