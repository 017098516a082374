/*
 * Checks Logger, which writes each entry as one line with a bracketed date and time and a function
 * name to Library/Preferences/Quorvex/QuorvexSafari.log below a home set through SetHomeDirectory.
 * The fixture releases any logger before and after each test, so each test gets a fresh one that
 * reads the chosen home, and creates the folder because the logger never does. Further tests cover
 * the do_not_log switch file, the trimming of a large log when a logger starts, and the default
 * home.
 */
#include "support/Logger.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// Two digits, a dot, two digits, a dot and four digits, then the time, all in brackets, then one
// space.
const char kPrefix[] = R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] )";

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Release comes before SetHomeDirectory so no logger left by an earlier test keeps its old
        // path.
        Logger::Release();
        Logger::SetHomeDirectory(home_.path());
        fs::create_directories(folder());
    }
    void TearDown() override {
        Logger::Release();
        Logger::SetHomeDirectory("");
    }
    std::string folder() const { return home_ / "Library/Preferences/Quorvex"; }
    std::string logPath() const { return folder() + "/QuorvexSafari.log"; }
    std::string log() const { return ReadWholeFile(logPath()); }

    TempDir home_;
};

TEST_F(LoggerTest, WritesOneLineWithTimeStampAndFunctionName) {
    Logger::Get()->SetFunc("signX");
    // 22 is the length of the formatted message Signing 3 files of Ana, without prefix, function
    // name or newline.
    EXPECT_EQ(Logger::Get()->Log("Signing %d files of %s", 3, "Ana"), 22);
    // A null %p prints as (nil), as glibc does.
    QLOG("~npProp", "*** Destructor, object %p", static_cast<void*>(nullptr));

    EXPECT_TRUE(std::regex_match(
        log(), std::regex(std::string(kPrefix) + "signX: Signing 3 files of Ana\n" + kPrefix +
                          R"(~npProp: \*\*\* Destructor, object \(nil\)\n)")))
        << log();
    EXPECT_EQ(Logger::Get()->LogPath(), logPath());
}

TEST_F(LoggerTest, EmptyFunctionNameLeavesColonAfterBlank) {
    Logger::Get()->SetFunc(nullptr);
    Logger::Get()->Log("message");
    EXPECT_TRUE(std::regex_match(log(), std::regex(std::string(kPrefix) + ": message\n"))) << log();
}

TEST_F(LoggerTest, ObjectFormatWritesOnlyThePrefix) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    // %@ is not handled: the entry stops after f: with no newline, so the next entry's prefix
    // follows on the same line.
    QLOG("f", "object %@ here");
#pragma GCC diagnostic pop
    QLOG("g", "next");
    EXPECT_TRUE(std::regex_match(log(), std::regex(std::string(kPrefix) + "f: " + kPrefix +
                                                   "g: next\n")))
        << log();
}

TEST_F(LoggerTest, MessageWithLineBreaksSpreadsOverLines) {
    // Line breaks inside the message are written as they are, with one newline at the end.
    QLOG("NP_Initialize", "banner\n  second");
    EXPECT_TRUE(std::regex_match(log(), std::regex(std::string(kPrefix) +
                                                   "NP_Initialize: banner\n  second\n")));
}

TEST_F(LoggerTest, NeverCreatesTheFolder) {
    fs::remove_all(home_ / "Library");
    // Log returns 0 when the folder is missing, and does not create it.
    EXPECT_EQ(Logger::Get()->Log("lost"), 0);
    EXPECT_FALSE(fs::exists(home_ / "Library"));
}

TEST_F(LoggerTest, SwitchFileSilencesTheProcessEvenWhenTheLogExists) {
    WriteWholeFile(logPath(), "old\n");
    WriteWholeFile(folder() + "/do_not_log", "");
    // With do_not_log present, Log returns 0 and the existing log is left as it was.
    EXPECT_EQ(Logger::Get()->Log("hidden"), 0);
    EXPECT_EQ(log(), "old\n");

    // Decided once: removing the switch file changes nothing until a new logger.
    fs::remove(folder() + "/do_not_log");
    QLOG("f", "still hidden");
    EXPECT_EQ(log(), "old\n");
    Logger::Release();
    QLOG("f", "visible");
    EXPECT_NE(log().find("visible"), std::string::npos);
}

// Letters that vary with position, so the kept tail can be told apart from other stretches of the
// file.
std::string Pattern(size_t size) {
    std::string bytes(size, ' ');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

struct RotationCase {
    size_t size;
    bool cut;
};

class LoggerRotationTest : public LoggerTest,
                           public ::testing::WithParamInterface<RotationCase> {};

TEST_P(LoggerRotationTest, LargeLogKeepsItsLastTwentyThousandBytes) {
    const std::string before = Pattern(GetParam().size);
    WriteWholeFile(logPath(), before);
    WriteWholeFile(logPath() + ".old", "stale rotated copy");

    Logger::Init();

    // From 100000 bytes up the log is cut to its last 20000 bytes and the stale .old copy is gone;
    // at 99999 both files stay as they were.
    if (GetParam().cut) {
        EXPECT_EQ(log(), before.substr(before.size() - 20000));
        EXPECT_FALSE(fs::exists(logPath() + ".old"));
    } else {
        EXPECT_EQ(log(), before);
        EXPECT_EQ(ReadWholeFile(logPath() + ".old"), "stale rotated copy");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoggerRotationTest,
                         ::testing::Values(RotationCase{0, false}, RotationCase{99999, false},
                                           RotationCase{100000, true},
                                           RotationCase{250001, true}),
                         [](const auto& info) { return "Size" + std::to_string(info.param.size); });

TEST_F(LoggerTest, LoggingAfterReleaseRepeatsTheSizeCheck) {
    QLOG("f", "first logger");
    Logger::Release();
    // 120000 bytes is over the 100000 limit, so the next logger keeps the last 20000 and appends
    // after them.
    const std::string big = Pattern(120000);
    WriteWholeFile(logPath(), big);

    QLOG("f", "second logger");

    const std::string after = log();
    ASSERT_GT(after.size(), 20000u);
    EXPECT_EQ(after.substr(0, 20000), big.substr(big.size() - 20000));
    // The new entry appears after the kept 20000 bytes.
    EXPECT_NE(after.find("second logger\n", 20000), std::string::npos);
}

TEST_F(LoggerTest, FailedRotationLeavesTheLogInPlace) {
    const std::string big = Pattern(100000);
    WriteWholeFile(logPath(), big);
    // A folder in the way of the rotated copy makes the rename fail.
    fs::create_directories(logPath() + ".old/blocker");

    Logger::Init();

    EXPECT_EQ(log(), big);
}

TEST(LoggerHomeTest, DefaultsToTheUserDatabaseHomeAndBuildsLongPaths) {
    Logger::Release();
    Logger::SetHomeDirectory("");
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // With an empty home the path comes from the user database entry of the current user.
    EXPECT_EQ(Logger::Get()->LogPath(),
              std::string(entry->pw_dir) + "/Library/Preferences/Quorvex/QuorvexSafari.log");
    Logger::Release();

    // A 5000-character home under a path that does not exist is kept whole in LogPath, and Log
    // returns 0 because the folder is missing.
    const std::string longHome = "/nonexistent/" + std::string(5000, 'h');
    Logger::SetHomeDirectory(longHome);
    EXPECT_EQ(Logger::Get()->LogPath(),
              longHome + "/Library/Preferences/Quorvex/QuorvexSafari.log");
    EXPECT_EQ(Logger::Get()->Log("nowhere"), 0);
    Logger::Release();
    // Reset so later tests do not inherit the long home.
    Logger::SetHomeDirectory("");
}

}  // namespace
