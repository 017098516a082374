#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/NetTimeouts.h"
#include "support/ScopedEnv.h"

namespace {

struct TimeoutCase {
    const char* name;
    const char* settings;  // the settings file's text
    const char* variable;  // QUORVEX_NET_TIMEOUT, null: unset
    long connect;
    long total;
};

TEST(NetTimeoutsTest, SettingsAndEnvironment) {
    const TimeoutCase cases[] = {
        {"defaults", "", nullptr, 30, 120},
        {"both set", "net-connect-timeout = 5\nnet-timeout = 60\n", nullptr, 5, 60},
        {"variable overrides the total", "net-timeout = 60\n", "7", 7, 7},
        {"connect never beyond the total", "net-connect-timeout = 90\nnet-timeout = 40\n", nullptr,
         40, 40},
        {"zero keeps the default", "net-timeout = 0\n", nullptr, 30, 120},
        {"malformed variable is ignored", "", "soon", 30, 120},
        {"negative variable is ignored", "", "-3", 30, 120},
        {"empty variable is ignored", "", "", 30, 120},
    };
    for (const TimeoutCase& c : cases) {
        TempDir dir;
        WriteWholeFile(dir / "settings", c.settings);
        qtest::ScopedEnv env(
            qtest::ScopedEnv::Values{{"QUORVEX_NET_TIMEOUT", c.variable ? c.variable : ""}});
        if (!c.variable) unsetenv("QUORVEX_NET_TIMEOUT");
        const Platform::NetTimeouts timeouts =
            Platform::NetTimeoutsFrom(Platform::Settings::LoadFile(dir / "settings"));
        EXPECT_EQ(timeouts.connectSeconds, c.connect) << c.name;
        EXPECT_EQ(timeouts.totalSeconds, c.total) << c.name;
    }
}

}  // namespace
