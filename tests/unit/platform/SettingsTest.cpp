/*
 * Checks the settings file reader and writer. LoadFile gives defaults when the file is missing. It
 * reads "key = value" lines, trimming spaces and skipping comments, and it keeps repeated keys.
 * Number falls back to its default for values that do not parse fully or lie outside the given
 * bounds. Save is run after Add and Remove edits to check three things: lines it does not own
 * survive, the file gets owner-only permissions, and it reports failure when the folder does not
 * exist.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "platform/Settings.h"

namespace {

using Platform::Settings;

TEST(SettingsTest, MissingFileGivesDefaults) {
    TempDir dir;
    // The path lies inside a fresh empty directory, so no file exists, and LoadFile must still
    // give a usable object.
    const Settings settings = Settings::LoadFile(dir / "settings");
    EXPECT_EQ(settings.Text("net-timeout", "120"), "120");
    // The default 7 lies within the bounds 0..10, so the result shows that the key is absent
    // rather than any clamping.
    EXPECT_EQ(settings.Number("max-file-size", 7, 0, 10), 7);
    EXPECT_TRUE(settings.All("allow-origin").empty());
}

TEST(SettingsTest, ReadsKeysCommentsAndRepeats) {
    TempDir dir;
    // The lines include a comment, spaces and a CRLF ending around a value, a blank line, a line
    // without "=", no spaces around "=", and net-timeout given twice.
    WriteWholeFile(dir / "settings",
                   "# deployment\n"
                   "  net-timeout =  30 \r\n"
                   "\n"
                   "allow-origin = https://a.example\n"
                   "not a setting\n"
                   "allow-origin=https://b.example\n"
                   "net-timeout = 45\n");
    const Settings settings = Settings::LoadFile(dir / "settings");
    // Text returns the later of the two net-timeout values, so a later line overrides an earlier
    // one.
    EXPECT_EQ(settings.Text("net-timeout", ""), "45");
    // All keeps every value of a repeated key, in file order.
    EXPECT_EQ(settings.All("allow-origin"),
              (std::vector<std::string>{"https://a.example", "https://b.example"}));
    // A line with no "=" yields no key at all, not even one named by the whole line.
    EXPECT_EQ(settings.Text("not a setting", "none"), "none");
}

TEST(SettingsTest, NumbersOutsideTheirRangeKeepTheDefault) {
    struct Case {
        const char* value;
        int64_t expected;
    };
    // The default 5 differs from every accepted value, so a fallback is visible. 0 is accepted, so
    // the lower bound is inclusive. -1, 101, trailing text, an empty value and a number too large
    // for int64 all keep the default.
    const Case cases[] = {{"10", 10},
                          {"0", 0},
                          {"-1", 5},
                          {"101", 5},
                          {"12abc", 5},
                          {"", 5},
                          {"99999999999999999999", 5}};
    TempDir dir;
    for (const Case& c : cases) {
        // Each case overwrites the same file and loads it anew, so no value carries over between
        // cases.
        WriteWholeFile(dir / "settings", std::string("limit = ") + c.value + "\n");
        EXPECT_EQ(Settings::LoadFile(dir / "settings").Number("limit", 5, 0, 100), c.expected)
            << c.value;
    }
}

TEST(SettingsTest, SaveKeepsForeignLinesAndIsPrivate) {
    TempDir dir;
    WriteWholeFile(dir / "settings", "# keep me\nlocal-key = 1\nallow-origin = https://a\n");
    Settings settings = Settings::LoadFile(dir / "settings");
    settings.Add("allow-origin", "https://b");
    settings.Add("allow-origin", "https://b");
    // Remove drops the value that was read from the file, not only values added in memory.
    settings.Remove("allow-origin", "https://a");
    ASSERT_TRUE(settings.Save());
    // The comment and the unknown local-key line keep their places; only the allow-origin lines
    // change.
    EXPECT_EQ(ReadWholeFile(dir / "settings"),
              "# keep me\nlocal-key = 1\nallow-origin = https://b\n");
    struct stat info {};
    ASSERT_EQ(stat((dir / "settings").c_str(), &info), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SettingsTest, SaveFailsWhereTheFolderIsMissing) {
    TempDir dir;
    // The folder "missing" is never created, so Save has nowhere to write and must answer false.
    Settings settings = Settings::LoadFile(dir / "missing/settings");
    settings.Add("allow-origin", "https://a");
    EXPECT_FALSE(settings.Save());
}

}  // namespace
