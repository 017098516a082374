/*
 * Splits a URL with uriparser, building every part in locals and swapping them into the outputs
 * only after all checks pass, so a failure leaves the caller's values untouched. UriGuard frees
 * the parser's memory on every return path, and TextOf turns its ranges into strings.
 * ProcessEscapesInplace percent-decodes text in pieces between NUL bytes.
 */
#include "support/URLParser.h"

#include <uriparser/Uri.h>

namespace {

// Frees what uriparser allocated, on every path (also after a failed parse).
class UriGuard {
public:
    UriGuard() = default;
    UriGuard(const UriGuard&) = delete;
    UriGuard& operator=(const UriGuard&) = delete;
    ~UriGuard() { uriFreeUriMembersA(&uri_); }

    UriUriA* get() { return &uri_; }

private:
    UriUriA uri_{};
};

std::string TextOf(const UriTextRangeA& range) {
    // An absent part has null pointers and gives the empty text.
    if (range.first == nullptr || range.afterLast == nullptr) {
        return std::string();
    }
    return std::string(range.first, range.afterLast);
}

}  // namespace

bool URLParser::Parse(const std::string& url, std::string& scheme, std::string& host, int& port,
                      std::string& path, std::string& query, bool unescape) {
    UriGuard guard;
    UriUriA* uri = guard.get();
    const char* errorPos = nullptr;
    if (uriParseSingleUriExA(uri, url.data(), url.data() + url.size(), &errorPos) != URI_SUCCESS) {
        return false;
    }

    // The grammar allows any run of digits; more than a port can hold is no URL we serve.
    const std::string portText = TextOf(uri->portText);
    // Starting from the caller's port means a URL without one leaves it as given.
    int portValue = port;
    if (!portText.empty()) {
        if (portText.size() > 5) {
            return false;
        }
        portValue = 0;
        for (char c : portText) {
            // The grammar lets only digits into portText, so this plain conversion suffices; at
            // most five digits fit an int, and "99999" is then rejected by the 65535 check.
            portValue = portValue * 10 + (c - '0');
        }
        if (portValue > 65535) {
            return false;
        }
    }

    std::string newPath;
    for (const UriPathSegmentA* segment = uri->pathHead; segment != nullptr;
         segment = segment->next) {
        const std::string text = TextOf(segment->text);
        if (!text.empty()) {
            newPath += '/';
            newPath += text;
        }
    }

    std::string newQuery = TextOf(uri->query);
    // A null fragment start means there is no '#'; an empty fragment still appends the '#'.
    if (uri->fragment.first != nullptr) {
        newQuery += '#';
        newQuery += TextOf(uri->fragment);
    }

    std::string newScheme = TextOf(uri->scheme);
    std::string newHost = TextOf(uri->hostText);
    if (unescape) {
        ProcessEscapesInplace(newScheme);
        ProcessEscapesInplace(newHost);
        ProcessEscapesInplace(newPath);
        ProcessEscapesInplace(newQuery);
    }

    scheme.swap(newScheme);
    host.swap(newHost);
    port = portValue;
    path.swap(newPath);
    query.swap(newQuery);
    return true;
}

void URLParser::ProcessEscapesInplace(std::string& text) {
    // uriparser stops at a NUL, so each NUL-separated piece is decoded on its own; the
    // returned end pointer also counts NULs that decoding produced.
    std::string result;
    result.reserve(text.size());
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type nul = text.find('\0', start);
        std::string piece =
            text.substr(start, nul == std::string::npos ? std::string::npos : nul - start);
        // URI_FALSE keeps '+' as it is and URI_BR_DONT_TOUCH leaves line breaks alone; end marks
        // the end of the decoded piece, so "a%00b" becomes three bytes.
        const char* end = uriUnescapeInPlaceExA(&piece[0], URI_FALSE, URI_BR_DONT_TOUCH);
        result.append(piece.c_str(), end);
        if (nul == std::string::npos) {
            break;
        }
        result += '\0';
        start = nul + 1;
    }
    text.swap(result);
}
