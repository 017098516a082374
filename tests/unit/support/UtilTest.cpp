/*
 * Checks three support helpers. Util::TimeToDateString must render a time_t as a day.month.year
 * date in the process's local time zone. The MacUtils conversions must carry UTF-8 text through
 * unchanged, and message lookup must fall back to a fixed marker for an unknown id. The module
 * directory must be an absolute path with a non-empty file beside it. The date cases switch the TZ
 * variable through ScopedTimeZone, so they need the C library to reread TZ on each tzset call.
 */
#include "support/Util.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "TempDir.h"
#include "platform/ModulePath.h"
#include "support/MacUtils.h"

namespace {

// Runs a test body in a fixed time zone and restores the previous one.
class ScopedTimeZone {
public:
    // Records whether TZ was set, and its value, before overwriting it, so the destructor can
    // bring back the exact prior state, absence included.
    explicit ScopedTimeZone(const char* zone) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", zone, 1);
        // tzset makes the C library reread TZ; without it, local-time conversion could keep using
        // the previous zone.
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        // Runs again after restoring, so later tests see the zone they started with.
        tzset();
    }

private:
    // Kept apart from old_ because an unset TZ must be unset again, not set to an empty string.
    bool had_ = false;
    std::string old_;
};

struct DateCase {
    const char* name;
    const char* zone;
    time_t time;
    const char* expected;
};

class TimeToDateStringTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(TimeToDateStringTest, FormatsTheLocalDate) {
    ScopedTimeZone zone(GetParam().zone);
    EXPECT_EQ(Util::TimeToDateString(GetParam().time), GetParam().expected);
}

// Each case names the POSIX TZ string to apply. EST5 puts local time five hours behind UTC, so
// time 0 falls on 31.12.1969. CET-1 is one hour ahead and stays on 01.01.1970. A time of -1 must
// give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Dates, TimeToDateStringTest,
    ::testing::Values(DateCase{"EpochUtc", "UTC0", 0, "01.01.1970"},
                      DateCase{"EpochAheadOfUtc", "CET-1", 0, "01.01.1970"},
                      DateCase{"EpochBehindUtc", "EST5", 0, "31.12.1969"},
                      DateCase{"LastSecondOf2049", "UTC0", 2524607999, "31.12.2049"},
                      DateCase{"LeapDay2000", "UTC0", 951782400, "29.02.2000"},
                      DateCase{"MinusOne", "UTC0", -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MacUtilsTest, PassesUtf8ThroughUnchanged) {
    const std::string text = "Žiga Čuk, Acme, Inc. — Straße";
    EXPECT_EQ(MacUtils::NSStringToString(MacUtils::StringToNSString(text)), text);
    EXPECT_EQ(MacUtils::CFStringToString(text.c_str()), text);
    // A null argument must yield an empty string rather than a failure.
    EXPECT_EQ(MacUtils::CFStringToString(nullptr), "");
}

TEST(MacUtilsTest, LoadsMessagesOfTheShippedFile) {
    EXPECT_NE(MacUtils::LoadString(110), "??? ");
    EXPECT_EQ(MacUtils::IdToCFString(110), MacUtils::LoadString(110));
    EXPECT_EQ(MacUtils::LoadString(99999), "??? ");
}

TEST(ModulePathTest, IsTheFolderOfThisBinary) {
    const std::string folder = Platform::ModuleDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_FALSE(ReadWholeFile(folder + "/Quorvex.msg").empty());
}

}  // namespace
