/*
 * Checks the NPN_ wrappers over the browser table that NPEngine copies. Entries added in later
 * minor versions are forwarded only when the browser reports a high enough minor. NPN_Version
 * reports both sides' versions, and null entries answer as failures instead of being called. Each
 * marked entry records its name in called and returns its own value, so a test can tell whether
 * the browser was reached.
 */
#include <gtest/gtest.h>

#include <string>

#include "FakeBrowser.h"
#include "plugin/BrowserFuncs.h"
#include "plugin/NPEngine.h"

namespace {

// Entries of the browser that answer with their own mark and note that they were called.
std::string called;

NPError GetURLNotify(NPP, const char*, const char*, void*) {
    called = "geturlnotify";
    return 101;
}
NPError PostURLNotify(NPP, const char*, const char*, uint32_t, const char*, NPBool, void*) {
    called = "posturlnotify";
    return 102;
}
NPError NewStream(NPP, NPMIMEType, const char*, NPStream**) {
    called = "newstream";
    return 103;
}
NPError DestroyStream(NPP, NPStream*, NPReason) {
    called = "destroystream";
    return 104;
}
int32_t Write(NPP, NPStream*, int32_t, void*) {
    called = "write";
    return 105;
}

// NPEngine copies the table into the global copy the wrappers read; that copy stays after copied
// goes out of scope, so the marked entries stay in use for the test.
void InstallMarkedBrowser(uint16_t minor) {
    NPNetscapeFuncs table = fake::Table(minor);
    table.geturlnotify = &GetURLNotify;
    table.posturlnotify = &PostURLNotify;
    table.newstream = &NewStream;
    table.destroystream = &DestroyStream;
    table.write = &Write;
    NPEngine copied(&table);
}

struct GuardCase {
    const char* name;
    uint16_t minor;
    int (*call)();
    int expected;
    const char* entryCalled;  // empty: the browser is not called
};

class VersionGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(VersionGuardTest, ForwardsOnlyToBrowsersNewEnough) {
    InstallMarkedBrowser(GetParam().minor);
    // Clearing the mark after installing means an empty mark afterwards shows no entry was called.
    called.clear();
    EXPECT_EQ(GetParam().call(), GetParam().expected);
    EXPECT_EQ(called, GetParam().entryCalled);
}

int CallGetURLNotify() { return NPN_GetURLNotify(nullptr, "http://x/", nullptr, nullptr); }
int CallPostURLNotify() {
    return NPN_PostURLNotify(nullptr, "http://x/", nullptr, 0, "", false, nullptr);
}
int CallNewStream() { return NPN_NewStream(nullptr, nullptr, nullptr, nullptr); }
int CallDestroyStream() { return NPN_DestroyStream(nullptr, nullptr, NPRES_DONE); }
int CallWrite() { return NPN_Write(nullptr, nullptr, 0, nullptr); }

// The notify entries need minor 9 and the stream entries minor 8. Below that, the wrappers return
// 8, the NPAPI incompatible-version error, without calling; Write returns -1 instead.
INSTANTIATE_TEST_SUITE_P(
    NPNWrappers, VersionGuardTest,
    ::testing::Values(GuardCase{"GetURLNotifyMinor8", 8, &CallGetURLNotify, 8, ""},
                      GuardCase{"GetURLNotifyMinor9", 9, &CallGetURLNotify, 101, "geturlnotify"},
                      GuardCase{"PostURLNotifyMinor8", 8, &CallPostURLNotify, 8, ""},
                      GuardCase{"PostURLNotifyMinor9", 9, &CallPostURLNotify, 102, "posturlnotify"},
                      GuardCase{"NewStreamMinor7", 7, &CallNewStream, 8, ""},
                      GuardCase{"NewStreamMinor8", 8, &CallNewStream, 103, "newstream"},
                      GuardCase{"DestroyStreamMinor7", 7, &CallDestroyStream, 8, ""},
                      GuardCase{"DestroyStreamMinor8", 8, &CallDestroyStream, 104, "destroystream"},
                      GuardCase{"WriteMinor7", 7, &CallWrite, -1, ""},
                      GuardCase{"WriteMinor8", 8, &CallWrite, 105, "write"},
                      GuardCase{"WriteMinor27", 27, &CallWrite, 105, "write"}),
    [](const auto& info) { return std::string(info.param.name); });

// The plugin side reports interface 0.25; the browser side reports the copied table's version,
// here minor 27.
TEST(NPNVersionTest, ReportsPluginInterfaceAndBrowserVersion) {
    NPNetscapeFuncs table = fake::Table(27);
    NPEngine copied(&table);
    int pluginMajor = -1, pluginMinor = -1, browserMajor = -1, browserMinor = -1;
    NPN_Version(&pluginMajor, &pluginMinor, &browserMajor, &browserMinor);
    EXPECT_EQ(pluginMajor, 0);
    EXPECT_EQ(pluginMinor, 25);
    EXPECT_EQ(browserMajor, 0);
    EXPECT_EQ(browserMinor, 27);
}

// A browser without an entry: the wrapper answers as a failure instead of jumping to null.
TEST(MissingEntryTest, AnswersAsFailure) {
    NPNetscapeFuncs table = fake::Table(27);
    table.write = nullptr;
    table.getvalue = nullptr;
    table.hasmethod = nullptr;
    table.uagent = nullptr;
    table.setexception = nullptr;
    NPEngine copied(&table);
    // With the entries removed, Write answers -1, GetValue the invalid-function-table error,
    // HasMethod false and UserAgent null. SetException has no result, and the call only has to
    // return.
    EXPECT_EQ(NPN_Write(nullptr, nullptr, 1, nullptr), -1);
    EXPECT_EQ(NPN_GetValue(nullptr, NPNVjavascriptEnabledBool, nullptr),
              NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_FALSE(NPN_HasMethod(nullptr, nullptr, nullptr));
    EXPECT_EQ(NPN_UserAgent(nullptr), nullptr);
    NPN_SetException(nullptr, "nobody hears this");
}

}  // namespace
