/*
 * Tests the NSS key source. The first part checks how the list of databases is found: lines of the
 * "nss-databases" file in the key-store folder, or else the default Firefox profile named in
 * profiles.ini, with each directory given a label. The fixture then writes a list file naming two
 * test databases and checks that the source lists identities and certificates from both, loads
 * private keys with or without a password prompt, and leaves the key empty when the prompt gives
 * no answer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TokenFixture.h"
#include "platform/keystore/KeyOperations.h"
#include "platform/keystore/NssSource.h"

namespace qtest {
namespace {

using namespace Platform;

const TokenEnvironment& registered = Tokens();

void WriteText(const std::string& path, const std::string& text) {
    // Parent folders are created first so nested paths such as the Firefox profile folder can be
    // written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Which databases are found: the list file of the key-store folder, or Firefox's profile.
struct DatabaseCase {
    const char* name;
    const char* listFile;                           // nss-databases; null: no such file
    const char* profilesIni;                        // ~/.mozilla/firefox/profiles.ini; null: none
    std::vector<const char*> profilesWithDatabase;  // under ~/.mozilla/firefox
    std::vector<std::string> expected;              // "directory|label", ~ for the home folder
};

class DatabaseCases : public ::testing::TestWithParam<DatabaseCase> {};

TEST_P(DatabaseCases, Found) {
    const DatabaseCase& row = GetParam();
    TempDir keyStore, home;
    if (row.listFile) WriteText(keyStore / "nss-databases", row.listFile);
    if (row.profilesIni) WriteText(home / ".mozilla/firefox/profiles.ini", row.profilesIni);
    for (const char* profile : row.profilesWithDatabase) {
        WriteText(home / (std::string(".mozilla/firefox/") + profile + "/cert9.db"), "");
    }
    std::vector<std::string> found;
    for (const NssDatabase& database : NssDatabases(keyStore.path(), home.path())) {
        std::string directory = database.directory;
        // The home folder prefix is replaced by "~" so expected rows do not depend on the
        // temporary path.
        if (directory.compare(0, home.path().size(), home.path()) == 0) {
            directory.replace(0, home.path().size(), "~");
        }
        found.push_back(directory + "|" + database.label);
    }
    EXPECT_EQ(row.expected, found);
}

const char kInstallIni[] =
    "[Install4F96D1932A9F858E]\nDefault=b.default-esr\nLocked=1\n\n"
    "[Profile1]\nName=other\nIsRelative=1\nPath=a.other\nDefault=1\n\n"
    "[Profile0]\nName=default-esr\nIsRelative=1\nPath=b.default-esr\n\n"
    "[General]\nStartWithLastProfile=1\nVersion=2\n";
const char kDefaultFlagIni[] =
    "[Profile0]\nName=one\nIsRelative=1\nPath=a.one\n\n"
    "[Profile1]\nName=two\nIsRelative=1\nPath=b.two\nDefault=1\n";
const char kTwoProfilesIni[] =
    "[Profile0]\nName=one\nIsRelative=1\nPath=a.one\n\n"
    "[Profile1]\nName=two\nIsRelative=1\nPath=b.two\n";
const char kOneProfileIni[] = "[Profile0]\nName=one\nIsRelative=1\nPath=a.one\n";

INSTANTIATE_TEST_SUITE_P(
    Table, DatabaseCases,
    ::testing::Values(
        DatabaseCase{"ListFileWithAndWithoutPrefix",
                     "# mine\n\nsql:/data/nss/work\n  /data/other/  \n",
                     kInstallIni,
                     {"b.default-esr"},
                     {"/data/nss/work|work", "/data/other/|other"}},
        DatabaseCase{"EmptyListFileMeansNone", "# nothing\n", kInstallIni, {"b.default-esr"}, {}},
        DatabaseCase{"QuotesAndBracketsLeftOut",
                     "/data/it's\n/data/a]b\n/data/c>d\n/data/e\\f\n/data/fine\n",
                     nullptr,
                     {},
                     {"/data/fine|fine"}},
        DatabaseCase{"LongNameCutToTokenLabel",
                     "/data/a-database-folder-with-a-name-longer-than-32-bytes\n",
                     nullptr,
                     {},
                     {"/data/a-database-folder-with-a-name-longer-than-32-bytes|"
                      "a-database-folder-with-a-name-lo"}},
        DatabaseCase{"FirefoxInstallDefault",
                     nullptr,
                     kInstallIni,
                     {"a.other", "b.default-esr"},
                     {"~/.mozilla/firefox/b.default-esr|b.default-esr"}},
        DatabaseCase{"FirefoxDefaultFlag",
                     nullptr,
                     kDefaultFlagIni,
                     {"a.one", "b.two"},
                     {"~/.mozilla/firefox/b.two|b.two"}},
        DatabaseCase{"FirefoxOnlyProfile",
                     nullptr,
                     kOneProfileIni,
                     {"a.one"},
                     {"~/.mozilla/firefox/a.one|a.one"}},
        DatabaseCase{"FirefoxNoDefaultAmongTwo", nullptr, kTwoProfilesIni, {"a.one", "b.two"}, {}},
        DatabaseCase{"FirefoxProfileWithoutDatabase", nullptr, kOneProfileIni, {}, {}},
        DatabaseCase{"FirefoxAbsolutePath",
                     nullptr,
                     "[Profile0]\nName=x\nIsRelative=0\nPath=/nonexistent/profile\n",
                     {},
                     {}},
        DatabaseCase{"NoFirefox", nullptr, nullptr, {}, {}}),
    [](const ::testing::TestParamInfo<DatabaseCase>& info) {
        return std::string(info.param.name);
    });

// Every test opens the same two databases: softokn takes one configuration per process.
class NssSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first database is listed with the "sql:" prefix and the second without, so both
        // forms are read; their labels become "nss" and "nss-empty-pw".
        std::ofstream(dir_ / "nss-databases") << "sql:" << Tokens().Path() << "/nss\n"
                                              << Tokens().Path() << "/nss-empty-pw\n";
    }
    std::unique_ptr<KeySource> Source() { return CreateNssSource(dir_.path()); }

    TempDir dir_;
};

TEST_F(NssSourceTest, ListsTheIdentitiesOfEveryDatabase) {
    std::unique_ptr<KeySource> source = Source();
    EXPECT_EQ("nss", source->Name());
    std::vector<KeyIdentity> identities;
    // A prompt with no scripted answers shows that listing needs no password.
    qtest::ScriptedPrompt unanswered({});
    source->ListIdentities(identities, unanswered);
    std::vector<std::string> found;
    for (const KeyIdentity& identity : identities) {
        EXPECT_EQ(KeyLocationKind::Firefox, identity.location.kind);
        for (const char* name : {"ziga", "expired", "request-signer", "root", "intermediate"}) {
            if (identity.certificate == Pki(std::string(name) + ".der")) {
                found.push_back(std::string(name) + "|" + identity.location.label);
            }
        }
    }
    std::sort(found.begin(), found.end());
    // root and intermediate match no identity, so only the three certificates with keys appear,
    // each under the label of its database.
    EXPECT_EQ((std::vector<std::string>{"expired|nss", "request-signer|nss-empty-pw", "ziga|nss"}),
              found);
    std::vector<Bytes> certificates;
    source->ListCertificates(certificates);
    // All five certificates are listed, including those without a private key.
    EXPECT_EQ(5u, certificates.size());
}

TEST_F(NssSourceTest, SignsWithTheDatabasePassword) {
    std::unique_ptr<KeySource> source = Source();
    // The first answer is wrong, so the source must ask again rather than fail.
    ScriptedPrompt prompt({"wrong", "nsspass"});
    EvpPkeyPtr key;
    ASSERT_EQ(kStatusSuccess, source->LoadPrivateKey(Pki("ziga.der"), prompt, key));
    // Two prompts are recorded, one for the wrong answer and one for the accepted one.
    EXPECT_EQ((std::vector<std::string>{"nss|nss|1", "nss|nss|2"}), prompt.asked);
    const Bytes digest(20, 0x33);
    Bytes signature;
    ASSERT_EQ(kStatusSuccess,
              KeyOperations::SignDigest(key.get(), DigestType::SHA1, digest, signature));
    EXPECT_EQ(kStatusSuccess,
              KeyOperations::VerifyDigest(Pki("ziga.der"), DigestType::SHA1, digest, signature));
}

TEST_F(NssSourceTest, DatabaseWithoutPasswordAsksNothing) {
    std::unique_ptr<KeySource> source = Source();
    ScriptedPrompt prompt({});
    EvpPkeyPtr key;
    ASSERT_EQ(kStatusSuccess, source->LoadPrivateKey(Pki("request-signer.der"), prompt, key));
    EXPECT_TRUE(prompt.asked.empty());
    const Bytes digest(32, 0x44);
    Bytes signature;
    ASSERT_EQ(kStatusSuccess,
              KeyOperations::SignDigest(key.get(), DigestType::SHA256, digest, signature));
    EXPECT_EQ(kStatusSuccess, KeyOperations::VerifyDigest(Pki("request-signer.der"),
                                                          DigestType::SHA256, digest, signature));
}

TEST_F(NssSourceTest, CancelledPasswordLeavesTheKeyLocked) {
    std::unique_ptr<KeySource> source = Source();
    // With no scripted answers the prompt acts as cancelled, and the load must report
    // cancellation.
    ScriptedPrompt prompt({});
    EvpPkeyPtr key;
    EXPECT_EQ(kStatusCancelled, source->LoadPrivateKey(Pki("ziga.der"), prompt, key));
    // No key may be handed back after a cancelled password.
    EXPECT_FALSE(key);
}

}  // namespace
}  // namespace qtest
