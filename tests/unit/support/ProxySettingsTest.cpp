#include <gtest/gtest.h>

#include <string>

#include "support/ProxySettings.h"
#include "support/ScopedEnv.h"

namespace {

using qtest::ScopedEnv;

TEST(ProxySettingsTest, ParseEndpointTakesHostAndPort) {
    const struct {
        const char* value;
        const char* host;
        int port;
    } cases[] = {
        {"proxy.example:8080", "proxy.example", 8080},
        {"http://proxy.example:3128/", "proxy.example", 3128},
        {"socks4://10.0.0.1:1080", "10.0.0.1", 1080},
        {"HTTP://user:secret@proxy.example:8080/path?x#y", "proxy.example", 8080},
        {"proxy.example", "proxy.example", 0},
        {"http://proxy.example/", "proxy.example", 0},
        {" proxy.example:8080\n", "proxy.example", 8080},
        {"[::1]:8080", "[::1]", 8080},
        {"socks4://[fe80::1]/", "[fe80::1]", 0},
        {"proxy.example:http", "proxy.example", 0},
        {"proxy.example:65536", "proxy.example", 0},
        {"proxy.example:99999999999", "proxy.example", 0},
        {"", "", 0},
        {"http://", "", 0},
        {":8080", "", 0},
        {"[::1", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ProxyEndpoint endpoint = ProxySettings::ParseEndpoint(c.value);
        EXPECT_EQ(c.host, endpoint.host);
        EXPECT_EQ(c.port, endpoint.port);
        EXPECT_EQ(*c.host != '\0', endpoint.Enabled());
    }
}

TEST(ProxySettingsTest, FromEnvironmentReadsOnlyItsVariablesInOrder) {
    const struct {
        const char* name;
        ScopedEnv::Values env;
        const char* http;
        const char* socks;
    } cases[] = {
        {"none", {}, "", ""},
        {"lower case http", {{"http_proxy", "a:1"}, {"HTTP_PROXY", "b:2"}}, "a", ""},
        {"upper case http", {{"HTTP_PROXY", "b:2"}}, "b", ""},
        {"empty counts as absent", {{"http_proxy", ""}, {"HTTP_PROXY", "b:2"}}, "b", ""},
        {"socks first",
         {{"socks_proxy", "s:1"}, {"all_proxy", "t:2"}, {"ALL_PROXY", "u:3"}},
         "",
         "s"},
        {"then all_proxy", {{"all_proxy", "t:2"}, {"ALL_PROXY", "u:3"}}, "", "t"},
        {"then ALL_PROXY", {{"ALL_PROXY", "u:3"}}, "", "u"},
        {"others play no part",
         {{"https_proxy", "h:1"},
          {"HTTPS_PROXY", "h:1"},
          {"ftp_proxy", "f:1"},
          {"SOCKS_PROXY", "s:1"},
          {"no_proxy", "*"}},
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env(c.env);
        const ProxySettings settings = ProxySettings::FromEnvironment();
        EXPECT_EQ(c.http, settings.http.host);
        EXPECT_EQ(c.socks, settings.socks.host);
    }
}

}  // namespace
