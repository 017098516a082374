/*
 * Tests the site access policy. One test reduces page addresses to origins. Another combines allow
 * and deny lines from the settings file with QUORVEX_ALLOW_ORIGINS into allow, deny or ask, and
 * writes remembered answers back to the file. A third reads network limits from the settings and
 * QUORVEX_NET_TIMEOUT. The tests set and unset process environment variables and clear them again
 * at the end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "TempDir.h"
#include "platform/AccessPolicy.h"
#include "platform/Settings.h"

namespace {

using Platform::AccessPolicy;
using Platform::Settings;
using Status = AccessPolicy::SiteStatus;

TEST(AccessPolicyTest, OriginsOfPageAddresses) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://Shop.Example/pay?x=1#top", "https://shop.example"},
        {"https://shop.example:443/", "https://shop.example"},
        {"http://shop.example:8080/a", "http://shop.example:8080"},
        {"http://user:pw@10.0.0.1/", "http://10.0.0.1"},
        {"http://[::1]:81/", "http://[::1]:81"},
        {"file:///home/me/page.js", "file://"},
        {"FILE://localhost/x", "file://"},
        {"", ""},
        {"about:blank", ""},
        {"no scheme", ""},
        {"http:///nohost", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AccessPolicy::OriginOf(c.url), c.origin) << c.url;
}

TEST(AccessPolicyTest, SiteRulesAndRememberedAnswers) {
    TempDir dir;
    WriteWholeFile(dir / "settings",
                   "allow-origin = https://a.example\n"
                   "deny-origin = https://b.example\n"
                   "allow-origin = https://c.example\n"
                   "deny-origin = https://c.example\n");
    // A comma list: spaces and host case are ignored, and the entry that is not an origin is
    // skipped without spoiling the others.
    setenv("QUORVEX_ALLOW_ORIGINS", " https://B.example ,garbage", 1);
    const AccessPolicy policy(Settings::LoadFile(dir / "settings"));
    const struct {
        const char* origin;
        Status status;
    } cases[] = {
        {"file://", Status::Allowed},            // the user's own scripts
        {"https://a.example", Status::Allowed},  // remembered
        {"https://b.example", Status::Allowed},  // the environment wins over a remembered no
        {"https://c.example", Status::Denied},   // both lines: no wins
        {"https://d.example", Status::Ask},     {"", Status::Denied},  // a page of unknown address
    };
    for (const auto& c : cases) EXPECT_EQ(policy.Site(c.origin), c.status) << c.origin;
    unsetenv("QUORVEX_ALLOW_ORIGINS");

    // The file still holds both lines for c.example.
    AccessPolicy remembering(Settings::LoadFile(dir / "settings"));
    // A no for a.example, which was allowed, must also remove its allow line, as the last check
    // shows.
    ASSERT_TRUE(remembering.RememberSite("https://a.example", false));
    ASSERT_TRUE(remembering.RememberSite("https://d.example", true));
    // A fresh policy read from the rewritten file proves the answers were stored in the file, not
    // only kept in memory.
    const AccessPolicy reread(Settings::LoadFile(dir / "settings"));
    EXPECT_EQ(reread.Site("https://a.example"), Status::Denied);
    EXPECT_EQ(reread.Site("https://d.example"), Status::Allowed);
    EXPECT_EQ(ReadWholeFile(dir / "settings").find("allow-origin = https://a.example"),
              std::string::npos);
}

// The defaults are 30 s to connect, 300 s in total and 2 GiB (2 << 30 bytes). Values that are not
// positive numbers fall back to the default.
TEST(AccessPolicyTest, NetworkLimitsFromSettingsAndEnvironment) {
    TempDir dir;
    const struct {
        const char* settings;
        const char* variable;  // QUORVEX_NET_TIMEOUT; null: unset
        long connect;
        long total;
        uint64_t maxBytes;
    } cases[] = {
        {"", nullptr, 30, 300, uint64_t{2} << 30},
        {"net-connect-timeout = 5\nnet-timeout = 60\nmax-download-size = 1000\n", nullptr, 5, 60,
         1000},
        {"net-timeout = 60\n", "2", 2, 2, uint64_t{2} << 30},      // connect never beyond the total
        {"net-timeout = 60\n", "0", 30, 60, uint64_t{2} << 30},    // not a time-out: ignored
        {"net-timeout = 60\n", "2 s", 30, 60, uint64_t{2} << 30},  // not a number: ignored
        {"net-timeout = -1\nmax-download-size = x\n", nullptr, 30, 300, uint64_t{2} << 30},
    };
    for (const auto& c : cases) {
        WriteWholeFile(dir / "settings", c.settings);
        if (c.variable)
            setenv("QUORVEX_NET_TIMEOUT", c.variable, 1);
        else
            unsetenv("QUORVEX_NET_TIMEOUT");
        const auto limits = AccessPolicy(Settings::LoadFile(dir / "settings")).Network();
        // The settings text and the variable label each failure.
        const std::string what = std::string(c.settings) + (c.variable ? c.variable : "(unset)");
        EXPECT_EQ(limits.connectSeconds, c.connect) << what;
        EXPECT_EQ(limits.totalSeconds, c.total) << what;
        EXPECT_EQ(limits.maxBytes, c.maxBytes) << what;
    }
    // Leaves the variable unset for later tests.
    unsetenv("QUORVEX_NET_TIMEOUT");
}

}  // namespace
