/*
 * Checks the plugin's module entry points and instance callbacks. NPEngine copies the browser
 * table entry by entry, up to 440 bytes. It throws on tables under 324 bytes or with major version
 * 1, and it logs whether proxy entries are present; NP_Initialize turns those refusals into error
 * 3 without starting anything. NP_GetEntryPoints fills only whole slots inside the size the host
 * declares. The instance callbacks make one scriptable object per instance and answer for missing
 * or null instances. Tests that start the engine singleton run in child processes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeBrowser.h"
#include "TempDir.h"
#include "plugin/BrowserFuncs.h"
#include "plugin/EntryPoints.h"
#include "plugin/InstanceCallbacks.h"
#include "plugin/NPEngine.h"
#include "support/Logger.h"

namespace {

// A browser table of `size` bytes (room for more) whose every entry is a distinct
// non-null value, so that a copy shows which entries arrived.
struct BigBrowserTable {
    // Filling each byte with i|1 makes every byte odd, so no pointer-sized entry is null and
    // neighbouring entries differ; only size and version are set afterwards.
    explicit BigBrowserTable(uint16_t size, uint16_t version = 27) {
        for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<unsigned char>(i | 1);
        funcs().size = size;
        funcs().version = version;
    }
    // The table is viewed as NPNetscapeFuncs, while the 512-byte array leaves room beyond the
    // largest size tested.
    NPNetscapeFuncs& funcs() { return *reinterpret_cast<NPNetscapeFuncs*>(bytes); }
    alignas(8) unsigned char bytes[512];
};

// True when the entry at offset in the global copy holds the same bytes as the browser table.
bool Copied(size_t offset, const BigBrowserTable& browser) {
    return memcmp(reinterpret_cast<const char*>(&NPNFuncs) + offset, browser.bytes + offset,
                  sizeof(void*)) == 0;
}
// memcpy reads the entry without relying on pointer alignment at that offset.
bool Null(size_t offset) {
    void* entry = nullptr;
    memcpy(&entry, reinterpret_cast<const char*>(&NPNFuncs) + offset, sizeof(entry));
    return entry == nullptr;
}

// At 324 bytes this entry stays null, and at 328 it is copied, so an entry that only partly fits
// is not copied.
constexpr size_t kSetException = offsetof(NPNetscapeFuncs, setexception);
constexpr size_t kHasMethod = offsetof(NPNetscapeFuncs, hasmethod);
// This entry is copied only once the table reaches 440 bytes, the copy's limit.
constexpr size_t kUnfocus = offsetof(NPNetscapeFuncs, unfocusinstance);

struct CopyCase {
    const char* name;
    uint16_t size;
    uint16_t copiedSize;
    bool setexception;  // the entry a 324-byte table cuts through
    bool unfocusinstance;
};

class BrowserTableCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(BrowserTableCopyTest, CopiesWholeEntriesUpTo440Bytes) {
    const CopyCase& c = GetParam();
    BigBrowserTable browser(c.size);
    NPEngine engine(&browser.funcs());
    // The copy's size is the browser's size capped at 440; 500 gives 440.
    EXPECT_EQ(NPNFuncs.size, c.copiedSize);
    EXPECT_EQ(NPNFuncs.version, 27);
    // hasmethod lies within the first 324 bytes, so every accepted size copies it.
    EXPECT_TRUE(Copied(kHasMethod, browser));
    EXPECT_EQ(Copied(kSetException, browser), c.setexception);
    EXPECT_EQ(Null(kSetException), !c.setexception);
    EXPECT_EQ(Copied(kUnfocus, browser), c.unfocusinstance);
    EXPECT_EQ(Null(kUnfocus), !c.unfocusinstance);
    // Proxy entries count as present from 384 bytes on.
    EXPECT_EQ(engine.ProxyConfigurationPresent(), c.size >= 384);
}

INSTANTIATE_TEST_SUITE_P(BrowserTableSizes, BrowserTableCopyTest,
                         ::testing::Values(CopyCase{"Exactly324", 324, 324, false, false},
                                           CopyCase{"WholeSetException", 328, 328, true, false},
                                           CopyCase{"UpToGetValueForURL", 376, 376, true, false},
                                           CopyCase{"WithProxyEntries", 384, 384, true, false},
                                           CopyCase{"Exactly440", 440, 440, true, true},
                                           CopyCase{"Larger", 500, 440, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Logs go to a temporary home; each test starts a fresh log.
class EntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Dropping any logger left by an earlier test lets this test's log open under the new home
        // directory.
        Logger::Release();
        Logger::SetHomeDirectory(home_.path());
        std::filesystem::create_directories(home_ / "Library/Preferences/Quorvex");
    }
    void TearDown() override {
        Logger::Release();
        // Pointing the home at a path that does not exist keeps later logging out of this test's
        // directory.
        Logger::SetHomeDirectory("/nonexistent/quorvex-unit-tests");
    }
    std::string Log() const {
        return ReadWholeFile(home_ / "Library/Preferences/Quorvex/QuorvexSafari.log");
    }

    TempDir home_;
};

TEST_F(EntryPointsTest, UnusableBrowserTablesAreRefusedWith3) {
    // Four tables: one byte too short, zero bytes, major version 1 at full size, and a valid one.
    BigBrowserTable tooShort(323), empty(0), majorOne(440, 0x0100), complete(440);
    const struct {
        const char* what;
        NPNetscapeFuncs* table;
        const char* logged;
    } cases[] = {
        {"null", nullptr, "Supplied NPNetscapeFuncs is null"},
        {"323 bytes", &tooShort.funcs(),
         "NPNetscapeFuncs invalid function table size, needed at least 324 got 323"},
        {"0 bytes", &empty.funcs(),
         "NPNetscapeFuncs invalid function table size, needed at least 324 got 0"},
        {"major version 1", &majorOne.funcs(), "Starting new Quorvex XML 1.2.27 instance"},
    };
    for (const auto& c : cases) {
        NPPluginFuncs plugin{};
        plugin.size = sizeof(plugin);
        // 3 is the invalid-function-table error; no engine exists afterwards and the plugin table
        // gets no callbacks.
        EXPECT_EQ(NP_Initialize(c.table, &plugin), NPERR_INVALID_FUNCTABLE_ERROR) << c.what;
        EXPECT_EQ(NPEngine::Get(), nullptr) << c.what;
        EXPECT_EQ(plugin.newp, nullptr) << c.what << ": nothing else starts";
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.what << "\n" << Log();
    }
    // Constructing NPEngine directly throws for the same tables that NP_Initialize refuses.
    EXPECT_THROW(NPEngine engine(&tooShort.funcs()), std::runtime_error);
    EXPECT_THROW(NPEngine engine(&majorOne.funcs()), std::runtime_error);
    // A size of 0 in the global copy shows that a refused table copies nothing.
    EXPECT_EQ(NPNFuncs.size, 0) << "a refused table leaves the copy empty";
    NPEngine accepted(&complete.funcs());
    EXPECT_EQ(NPNFuncs.size, 440);
    // The accepted 440-byte table includes the proxy entries, so the log reports them present.
    EXPECT_NE(Log().find("NPRuntime proxy configuration is PRESENT"), std::string::npos);
}

TEST_F(EntryPointsTest, BrowserWithoutProxyEntriesLogsAbsent) {
    // The default fake table lacks the proxy entries, so the engine reports them absent.
    NPNetscapeFuncs table = fake::Table();
    NPEngine engine(&table);
    EXPECT_FALSE(engine.ProxyConfigurationPresent());
    EXPECT_NE(Log().find("NPEngine: NPRuntime proxy configuration is ABSENT"), std::string::npos)
        << Log();
}

// Runs a full start and shut-down in a child process: the engine singleton it creates
// lives for the rest of a process. The child reports on stderr.
void StartAndStop(uint16_t pluginTableSize, int cycles) {
    NPNetscapeFuncs browser = fake::Table();
    bool ok = true;
    for (int i = 0; i < cycles; ++i) {
        // Each cycle gets a fresh 200-byte plugin table filled with 0xCC with only its size set,
        // so any field left unwritten keeps a visible pattern.
        std::vector<unsigned char> plugin(200, 0xCC);
        reinterpret_cast<NPPluginFuncs*>(plugin.data())->size = pluginTableSize;
        const NPError started =
            NP_Initialize(&browser, reinterpret_cast<NPPluginFuncs*>(plugin.data()));
        fprintf(stderr, "NP_Initialize=%d ", started);
        if (started == NPERR_NO_ERROR) {
            const auto* funcs = reinterpret_cast<NPPluginFuncs*>(plugin.data());
            // On success the plugin's callbacks and version 25 must be written, and NPEngine::Get
            // must be non-null until shut-down.
            ok = ok && funcs->newp == &NPP_New && funcs->getvalue == &NPP_GetValue &&
                 funcs->version == 25 && NPEngine::Get();
        }
        // NP_Shutdown runs even after a refused start, and answers 0 there too.
        fprintf(stderr, "NP_Shutdown=%d ", NP_Shutdown());
    }
    fprintf(stderr, "filled=%d\n", ok);
    fflush(stderr);
    // _exit ends the child at once, without exit handlers, so stderr holds exactly the text
    // printed above.
    _exit(0);
}

TEST(EntryPointsDeathTest, StartsFillsThePluginTableAndStops) {
    // EXPECT_EXIT runs StartAndStop in a child process and matches its stderr against the pattern.
    EXPECT_EXIT(StartAndStop(sizeof(NPPluginFuncs), 1), ::testing::ExitedWithCode(0),
                "NP_Initialize=0 NP_Shutdown=0 filled=1");
}

TEST(EntryPointsDeathTest, StartsAgainAfterShutdown) {
    // Two cycles show the singleton can be created again after NP_Shutdown.
    EXPECT_EXIT(StartAndStop(sizeof(NPPluginFuncs), 2), ::testing::ExitedWithCode(0),
                "NP_Initialize=0 NP_Shutdown=0 NP_Initialize=0 NP_Shutdown=0 filled=1");
}

TEST(EntryPointsDeathTest, RefusesAShortPluginTable) {
    // 115 bytes is one short of the 116 NP_GetEntryPoints accepts, so NP_Initialize returns 3 and
    // filled stays 1 because nothing was checked.
    EXPECT_EXIT(StartAndStop(115, 1), ::testing::ExitedWithCode(0),
                "NP_Initialize=3 NP_Shutdown=0 filled=1");
}

struct PluginTableCase {
    const char* name;
    uint16_t size;
    NPError expected;
    size_t written;  // bytes from the start that may change (0: none)
};

class GetEntryPointsTest : public ::testing::TestWithParam<PluginTableCase> {};

TEST_P(GetEntryPointsTest, WritesOnlyWholeSlotsInsideTheTable) {
    const PluginTableCase& c = GetParam();
    // The table is larger than any tested size and filled with 0xCC, so any write beyond the
    // allowed prefix shows in the comparison.
    alignas(8) unsigned char table[256];
    memset(table, 0xCC, sizeof(table));
    auto* funcs = reinterpret_cast<NPPluginFuncs*>(table);
    funcs->size = c.size;
    unsigned char before[sizeof(table)];
    memcpy(before, table, sizeof(table));

    EXPECT_EQ(NP_GetEntryPoints(funcs), c.expected);
    EXPECT_EQ(funcs->size, c.size) << "the size is the host's";
    // With size 116 only the first 112 bytes may change, because the slot starting at 112 would
    // end past byte 116; refused sizes may change nothing.
    EXPECT_EQ(memcmp(table + c.written, before + c.written, sizeof(table) - c.written), 0)
        << "nothing written past byte " << c.written;
    // The remaining checks apply only to accepted tables.
    if (c.expected != NPERR_NO_ERROR) return;
    EXPECT_EQ(funcs->version, 25);
    EXPECT_EQ(funcs->newp, &NPP_New);
    EXPECT_EQ(funcs->destroy, &NPP_Destroy);
    EXPECT_EQ(funcs->urlnotify, &NPP_URLNotify);
    EXPECT_EQ(funcs->javaClass, nullptr);
    EXPECT_EQ(funcs->getvalue, &NPP_GetValue);
    // setvalue is checked only when the whole structure was written, since a 116-byte table leaves
    // its slot out.
    if (c.written >= sizeof(NPPluginFuncs)) {
        EXPECT_EQ(funcs->setvalue, &NPP_SetValue);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PluginTableSizes, GetEntryPointsTest,
    ::testing::Values(PluginTableCase{"Empty", 0, NPERR_INVALID_FUNCTABLE_ERROR, 0},
                      PluginTableCase{"Size115", 115, NPERR_INVALID_FUNCTABLE_ERROR, 0},
                      PluginTableCase{"Size116", 116, NPERR_NO_ERROR, 112},
                      PluginTableCase{"Size120", 120, NPERR_NO_ERROR, 120},
                      PluginTableCase{"Larger", 200, NPERR_NO_ERROR, 120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetEntryPointsNullTest, RefusesNull) {
    EXPECT_EQ(NP_GetEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
}

TEST(ModuleDescriptionTest, NamesTheMimeTypeAndThePlugin) {
    EXPECT_STREQ(NP_GetMIMEDescription(),
                 "application/quorvex11:xmldsig:Norventa Quorvex\xC2\xAE XML plugin for Firefox");
    const char* name = nullptr;
    EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginNameString, &name), NPERR_NO_ERROR);
    EXPECT_STREQ(name, "Norventa Quorvex\xC2\xAE XML plugin");
    EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginDescriptionString, &name), NPERR_NO_ERROR);
    EXPECT_STREQ(name, "XML Digital Signatures, Encryption and Timestamping plugin");
    // NP_GetValue answers the name and the description, but asking it for the scriptable object is
    // an invalid parameter.
    EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginScriptableNPObject, &name), NPERR_INVALID_PARAM);
}

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Install(); }
    void TearDown() override { EXPECT_EQ(fake::LiveObjects(), 0); }
};

TEST_F(InstanceTest, ScriptableObjectIsMadeOnceAndEachCallerGetsAReference) {
    // A zeroed NPP whose pdata is null; NPP_New stores the instance there.
    NPP_t npp{};
    char mime[] = "application/quorvex11";
    ASSERT_EQ(NPP_New(mime, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
    ASSERT_NE(npp.pdata, nullptr);

    NPObject* first = nullptr;
    NPObject* second = nullptr;
    ASSERT_EQ(NPP_GetValue(&npp, NPPVpluginScriptableNPObject, &first), NPERR_NO_ERROR);
    ASSERT_EQ(NPP_GetValue(&npp, NPPVpluginScriptableNPObject, &second), NPERR_NO_ERROR);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // A count of 3: one held by the instance and one per caller, so each caller must release its
    // own reference.
    EXPECT_EQ(first->referenceCount, 3u) << "the instance's and one per caller";

    const char* text = nullptr;
    EXPECT_EQ(NPP_GetValue(&npp, NPPVpluginNameString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "Norventa Quorvex\xC2\xAE XML plugin");
    EXPECT_EQ(NPP_GetValue(&npp, NPPVpluginDescriptionString, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "XML Digital Signatures, Encryption and Timestamping plugin");
    // Other variables answer a generic error and leave the out-value as it was.
    for (NPPVariable other : {NPPVpluginWindowBool, NPPVpluginNeedsXEmbed, NPPVformValue}) {
        void* untouched = &npp;
        EXPECT_EQ(NPP_GetValue(&npp, other, &untouched), NPERR_GENERIC_ERROR);
        EXPECT_EQ(untouched, &npp);
    }

    EXPECT_EQ(NPP_Destroy(&npp, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(npp.pdata, nullptr);
    // After NPP_Destroy clears pdata, the object lives on while callers hold references; the two
    // releases below bring the count to zero for TearDown's check.
    EXPECT_EQ(first->referenceCount, 2u) << "the instance dropped its reference";
    NPN_ReleaseObject(first);
    NPN_ReleaseObject(second);
}

TEST_F(InstanceTest, CallbacksAnswerForMissingInstances) {
    NPP_t empty{};  // no PluginInstance in pdata
    NPWindow window{};
    void* value = nullptr;
    EXPECT_EQ(NPP_GetValue(&empty, NPPVpluginNameString, &value), NPERR_GENERIC_ERROR);
    EXPECT_EQ(NPP_SetWindow(&empty, nullptr), NPERR_GENERIC_ERROR);
    // With pdata null, a null window is an error but a real window is accepted; WriteReady offers
    // 0x0FFFFFFF bytes and Write reports the full length it was given (77).
    EXPECT_EQ(NPP_SetWindow(&empty, &window), NPERR_NO_ERROR);
    EXPECT_EQ(NPP_WriteReady(&empty, nullptr), 0x0FFFFFFF);
    EXPECT_EQ(NPP_Write(&empty, nullptr, 0, 77, nullptr), 77);
    EXPECT_EQ(NPP_HandleEvent(&empty, nullptr), 0);

    const struct {
        const char* what;
        int result;
    } nullInstance[] = {
        {"NPP_New", NPP_New(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr)},
        {"NPP_Destroy", NPP_Destroy(nullptr, nullptr)},
        {"NPP_SetWindow", NPP_SetWindow(nullptr, &window)},
        {"NPP_NewStream", NPP_NewStream(nullptr, nullptr, nullptr, false, nullptr)},
        {"NPP_DestroyStream", NPP_DestroyStream(nullptr, nullptr, NPRES_DONE)},
        {"NPP_WriteReady", NPP_WriteReady(nullptr, nullptr)},
        {"NPP_Write", NPP_Write(nullptr, nullptr, 0, 77, nullptr)},
        {"NPP_GetValue", NPP_GetValue(nullptr, NPPVpluginNameString, &value)},
        {"NPP_SetValue", NPP_SetValue(nullptr, NPNVjavascriptEnabledBool, nullptr)},
    };
    // A null NPP makes every callback listed answer the invalid-instance error.
    for (const auto& c : nullInstance) EXPECT_EQ(c.result, NPERR_INVALID_INSTANCE_ERROR) << c.what;
}

}  // namespace
