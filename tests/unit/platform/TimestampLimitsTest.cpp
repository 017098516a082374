/*
 * Checks the connect and total time-outs that AccessPolicy gives the timestamp exchange. They come
 * from the tsa-timeout and net-connect-timeout settings and the time-out environment variable, and
 * each table case gets a fresh settings file and environment.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/AccessPolicy.h"
#include "support/ScopedEnv.h"

namespace {

struct LimitsCase {
    const char* name;
    const char* settings;  // the settings file's text
    const char* variable;  // QUORVEX_NET_TIMEOUT, null: unset
    long connect;
    long total;
};

// The timestamp exchange: 30 s to connect, 120 s in all unless the settings or the
// environment say otherwise; downloads keep their own total time-out.
TEST(TimestampLimitsTest, SettingsAndEnvironment) {
    // A valid variable sets both values (7 and 7, even with tsa-timeout 60). A connect time-out
    // above the total is lowered to it (90 with 40 gives 40). Zero, text or a negative number
    // leave the defaults.
    const LimitsCase cases[] = {
        {"defaults", "", nullptr, 30, 120},
        {"both set", "net-connect-timeout = 5\ntsa-timeout = 60\n", nullptr, 5, 60},
        {"the download time-out is another one", "net-timeout = 7\n", nullptr, 30, 120},
        {"variable overrides the total", "tsa-timeout = 60\n", "7", 7, 7},
        {"connect never beyond the total", "net-connect-timeout = 90\ntsa-timeout = 40\n", nullptr,
         40, 40},
        {"zero keeps the default", "tsa-timeout = 0\n", nullptr, 30, 120},
        {"malformed variable is ignored", "", "soon", 30, 120},
        {"negative variable is ignored", "", "-3", 30, 120},
    };
    for (const LimitsCase& c : cases) {
        TempDir dir;
        WriteWholeFile(dir / "settings", c.settings);
        qtest::ScopedEnv env(
            qtest::ScopedEnv::Values{{"QUORVEX_NET_TIMEOUT", c.variable ? c.variable : ""}});
        // The environment helper is given an empty string for a null case; unsetting the variable
        // afterwards makes that case test an absent variable.
        if (!c.variable) unsetenv("QUORVEX_NET_TIMEOUT");
        const Platform::AccessPolicy policy(Platform::Settings::LoadFile(dir / "settings"));
        const Platform::AccessPolicy::NetworkLimits limits = policy.TimestampExchange();
        EXPECT_EQ(limits.connectSeconds, c.connect) << c.name;
        EXPECT_EQ(limits.totalSeconds, c.total) << c.name;
    }
}

}  // namespace
