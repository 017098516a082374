#include <gtest/gtest.h>

#include <string>

#include "support/URLParser.h"

namespace {

constexpr int kPreset = 389;  // what a caller puts in `port` before parsing

struct ParseCase {
    std::string url;
    bool unescape;
    bool ok;
    std::string scheme;
    std::string host;
    int port;
    std::string path;
    std::string query;
};

TEST(URLParserTest, SplitsURLsIntoTheirParts) {
    const ParseCase cases[] = {
        {"ldap://H:1389/cn=CA,o=X?certificateRevocationList?base", false, true, "ldap", "H", 1389,
         "/cn=CA,o=X", "certificateRevocationList?base"},
        {"ldap://H/cn=CA,o=X?certificateRevocationList?base", true, true, "ldap", "H", kPreset,
         "/cn=CA,o=X", "certificateRevocationList?base"},
        {"ldap:///o=x,c=y", false, true, "ldap", "", kPreset, "/o=x,c=y", ""},
        {"http://example.com", false, true, "http", "example.com", kPreset, "", ""},
        {"http://example.com/", false, true, "http", "example.com", kPreset, "", ""},
        {"http://h:8080/a//b/", false, true, "http", "h", 8080, "/a/b", ""},
        {"http://h:/x", false, true, "http", "h", kPreset, "/x", ""},
        {"HTTP://H/x", false, true, "HTTP", "H", kPreset, "/x", ""},
        {"http://h/a%20b?q=%41%2B", true, true, "http", "h", kPreset, "/a b", "q=A+"},
        {"http://h/a%20b?q=%41%2B", false, true, "http", "h", kPreset, "/a%20b", "q=%41%2B"},
        {"http://ex%41mple/", true, true, "http", "exAmple", kPreset, "", ""},
        {"http://h/a+b?x=1+2", true, true, "http", "h", kPreset, "/a+b", "x=1+2"},
        {"http://h/p?q=1#frag", false, true, "http", "h", kPreset, "/p", "q=1#frag"},
        {"http://h/p#frag", false, true, "http", "h", kPreset, "/p", "#frag"},
        {"http://h/p?q=%20#f%20g", true, true, "http", "h", kPreset, "/p", "q= #f g"},
        {"http://[::1]:8080/x", false, true, "http", "::1", 8080, "/x", ""},
        {"file:///tmp/a.crl", false, true, "file", "", kPreset, "/tmp/a.crl", ""},
        {"http://h:0/", false, true, "http", "h", 0, "", ""},
        {"http://h:65535/", false, true, "http", "h", 65535, "", ""},
        // Syntax errors, and ports no connection can use.
        {"http://h/a b", false, false, "", "", kPreset, "", ""},
        {"http://h/%zz", true, false, "", "", kPreset, "", ""},
        {"http://h:port/", false, false, "", "", kPreset, "", ""},
        {"ldap://[::1/x", false, false, "", "", kPreset, "", ""},
        {"http://h:65536/", false, false, "", "", kPreset, "", ""},
        {"http://h:99999999999999999999/", false, false, "", "", kPreset, "", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.url + (c.unescape ? " (unescape)" : ""));
        // Outputs start out filled, to show what a call sets and what it leaves.
        std::string scheme = "-", host = "-", path = "-", query = "-";
        int port = kPreset;
        ASSERT_EQ(c.ok, URLParser::Parse(c.url, scheme, host, port, path, query, c.unescape));
        if (!c.ok) {
            EXPECT_EQ("----", scheme + host + path + query) << "outputs changed";
            EXPECT_EQ(kPreset, port);
            continue;
        }
        EXPECT_EQ(c.scheme, scheme);
        EXPECT_EQ(c.host, host);
        EXPECT_EQ(c.port, port);
        EXPECT_EQ(c.path, path);
        EXPECT_EQ(c.query, query);
    }
}

TEST(URLParserTest, ProcessEscapesInplaceDecodesEveryEscape) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"a%20b", "a b"},
        {"%41%42%43", "ABC"},
        {"%e2%82%AC", "\xE2\x82\xAC"},
        {"a+b", "a+b"},
        {"%2B", "+"},
        {"%zz 100% %4", "%zz 100% %4"},
        {"%2541", "%41"},  // decoded once only
        {"a%00b", std::string("a\0b", 3)},
        {std::string("a\0%41", 5), std::string("a\0A", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string text = c.in;
        URLParser::ProcessEscapesInplace(text);
        EXPECT_EQ(c.out, text);
    }
}

}  // namespace
