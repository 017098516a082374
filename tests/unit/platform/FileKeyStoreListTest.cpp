#include <openssl/x509.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/KeyStoreFixture.h"
#include "platform/keystore/FileKeyStore.h"
#include "platform/keystore/KeyStore.h"
#include "platform/keystore/SystemRoots.h"
#include "support/Logger.h"
#include "support/ScopedEnv.h"

namespace {

using Platform::Bytes;
using Platform::StoreKind;
using qtest::KeyStoreTest;
using qtest::Pki;
using qtest::PkiDir;
using qtest::ToBytes;
namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// The common names of the listed certificates, so that a failure reads as names.
Names CommonNames(const std::vector<Bytes>& certificates) {
    Names names;
    for (const Bytes& der : certificates) {
        qtest::X509Ptr certificate = qtest::ParseDer(der);
        char name[256] = "?";
        if (certificate) {
            X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName,
                                      name, sizeof name);
        }
        names.push_back(name);
    }
    return names;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes FirstHalf(const Bytes& data) { return Bytes(data.begin(), data.begin() + data.size() / 2); }

TEST_F(KeyStoreTest, ListsFilesInByteOrderThenInFileOrder) {
    Put("personal", "signer.pem", "b.pem");
    Put("personal", "recipient.p12", "a.p12");
    Put("personal", "user2.pem", "C.pem");  // 'C' sorts before 'a' in byte order
    Write("other", "bundle.pem", Concat({Pki("tsa.crt"), Pki("acme.crt")}));
    Write("other", "x.der", Concat({Pki("ziga.der"), Pki("multi.der")}));
    Put("other", "request-signer.der", "single.der");
    Put("root", "root.crt");
    auto store = Store();

    EXPECT_EQ(CommonNames(List(store, StoreKind::Personal)),
              (Names{"Quorvex Second User", "Quorvex Recipient", "Quorvex Signer"}));
    EXPECT_EQ(
        CommonNames(List(store, StoreKind::Other)),
        (Names{"Quorvex Second User", "Quorvex Recipient", "Quorvex Signer", "Quorvex Test TSA",
               "Acme Signer", "Quorvex Request Signer", "\xC5\xBDiga \xC4\x8Cuk", "Multi Value"}));
    EXPECT_EQ(CommonNames(List(store, StoreKind::Root)), (Names{"Quorvex Test Root CA"}));
    // Listing again gives the same order.
    EXPECT_EQ(List(store, StoreKind::Other), List(store, StoreKind::Other));
}

TEST_F(KeyStoreTest, ListsTheDerBytesOfEachCertificate) {
    Put("personal", "signer.p12");
    Put("other", "recipient.crt");
    Put("root", "root.der");
    auto store = Store();
    EXPECT_EQ(List(store, StoreKind::Personal), (std::vector<Bytes>{Pki("signer.der")}));
    EXPECT_EQ(List(store, StoreKind::Other),
              (std::vector<Bytes>{Pki("signer.der"), Pki("recipient.der")}));
    EXPECT_EQ(List(store, StoreKind::Root), (std::vector<Bytes>{Pki("root.der")}));
}

TEST_F(KeyStoreTest, ChainOfAPkcs12IsOtherButNotPersonal) {
    Put("personal", "signer-chain.p12");
    auto store = Store();
    EXPECT_EQ(CommonNames(List(store, StoreKind::Personal)), (Names{"Quorvex Signer"}));
    EXPECT_EQ(CommonNames(List(store, StoreKind::Other)),
              (Names{"Quorvex Signer", "Quorvex Test Intermediate", "Quorvex Test Root CA"}));
    EXPECT_TRUE(List(store, StoreKind::Root).empty());
}

TEST_F(KeyStoreTest, ACertificateInSeveralFilesIsListedOnce) {
    Put("personal", "signer.pem");
    Put("personal", "signer.p12");
    Put("other", "signer.der");
    Put("root", "root.crt");
    Put("root", "root.der");
    auto store = Store();
    EXPECT_EQ(CommonNames(List(store, StoreKind::Personal)), (Names{"Quorvex Signer"}));
    EXPECT_EQ(CommonNames(List(store, StoreKind::Other)), (Names{"Quorvex Signer"}));
    EXPECT_EQ(CommonNames(List(store, StoreKind::Root)), (Names{"Quorvex Test Root CA"}));
}

// One file in personal/ and what each store makes of it.
struct PersonalFileCase {
    const char* what;
    Bytes (*content)();
    Names personal;
    Names other;
};

const PersonalFileCase kPersonalFiles[] = {
    {"PEM with certificate and key",
     [] { return Pki("signer.pem"); },
     {"Quorvex Signer"},
     {"Quorvex Signer"}},
    {"PKCS#12 without password",
     [] { return Pki("signer.p12"); },
     {"Quorvex Signer"},
     {"Quorvex Signer"}},
    {"PEM with key first",
     [] {
         return Concat({Pki("signer.key"), Pki("signer.crt")});
     },
     {"Quorvex Signer"},
     {"Quorvex Signer"}},
    {"DSA identity", [] { return Pki("dsa.pem"); }, {"Quorvex DSA Signer"}, {"Quorvex DSA Signer"}},
    // A locked key is listed without its password; it is unlocked when used.
    {"encrypted PKCS#8 key",
     [] { return Pki("signer-encrypted.pem"); },
     {"Quorvex Signer"},
     {"Quorvex Signer"}},
    {"encrypted traditional key",
     [] { return Pki("signer-legacy.pem"); },
     {"Quorvex Signer"},
     {"Quorvex Signer"}},
    {"password-protected PKCS#12, certificate readable",
     [] { return Pki("signer-locked.p12"); },
     {"Quorvex Signer"},
     {"Quorvex Signer"}},
    // Its certificate is encrypted too: nothing shows without the password.
    {"password-protected PKCS#12, certificate encrypted",
     [] { return Pki("signer-protected.p12"); },
     {},
     {}},
    {"certificate without key", [] { return Pki("signer.crt"); }, {}, {"Quorvex Signer"}},
    {"key of another certificate",
     [] {
         return Concat({Pki("recipient.crt"), Pki("signer.key")});
     },
     {},
     {"Quorvex Recipient"}},
    {"key without certificate", [] { return Pki("signer.key"); }, {}, {}},
    {"DER certificate", [] { return Pki("signer.der"); }, {}, {}},
    {"truncated PEM", [] { return FirstHalf(Pki("signer.pem")); }, {}, {}},
    {"truncated PKCS#12", [] { return FirstHalf(Pki("signer.p12")); }, {}, {}},
    {"bad Base64",
     [] { return ToBytes("-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n"); },
     {},
     {}},
    {"Base64 of garbage",
     [] { return ToBytes("-----BEGIN CERTIFICATE-----\nAAECAwQF\n-----END CERTIFICATE-----\n"); },
     {},
     {}},
    {"text", [] { return ToBytes("not a key store file\n"); }, {}, {}},
    {"empty file", [] { return Bytes(); }, {}, {}},
};

TEST_F(KeyStoreTest, ReadsOrSkipsEachKindOfPersonalFile) {
    for (const PersonalFileCase& c : kPersonalFiles) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Dir());
        Write("personal", "file", c.content());
        auto store = Store();
        EXPECT_EQ(CommonNames(List(store, StoreKind::Personal)), c.personal);
        EXPECT_EQ(CommonNames(List(store, StoreKind::Other)), c.other);
    }
}

TEST_F(KeyStoreTest, SkippedFilesDoNotHideTheOthers) {
    const std::vector<std::pair<std::string, Bytes>> bad = {
        {"1-text", ToBytes("garbage")},
        {"2-half.der", FirstHalf(Pki("user2.der"))},
        {"3-trailing.der", Concat({Pki("user2.der"), ToBytes("junk")})},
        {"4-half.pem", FirstHalf(Pki("user2.crt"))},
        {"5-empty", Bytes()},
    };
    for (const auto& file : bad) {
        Write("other", file.first, file.second);
        Write("root", file.first, file.second);
    }
    Put("other", "recipient.der", "0-good.der");
    Put("other", "tsa.crt", "9-good.crt");
    Put("root", "root.crt", "0-good.crt");
    Put("personal", "signer.pem", "good.pem");
    Write("personal", "bad.pem",
          ToBytes("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
    fs::create_directories(Dir() / "other" / "folder.pem");  // not a file
    Put("other", "user2.crt", ".hidden.crt");                // hidden names are ignored
    auto store = Store();

    EXPECT_EQ(CommonNames(List(store, StoreKind::Personal)), (Names{"Quorvex Signer"}));
    EXPECT_EQ(CommonNames(List(store, StoreKind::Other)),
              (Names{"Quorvex Signer", "Quorvex Recipient", "Quorvex Test TSA"}));
    EXPECT_EQ(CommonNames(List(store, StoreKind::Root)), (Names{"Quorvex Test Root CA"}));
}

TEST_F(KeyStoreTest, MissingFoldersMakeAnEmptyStore) {
    for (const std::string& directory : {Dir().string(), std::string()}) {
        SCOPED_TRACE("directory \"" + directory + "\"");
        Platform::FileKeyStore store(directory, "");
        for (StoreKind kind : {StoreKind::Personal, StoreKind::Root, StoreKind::Other}) {
            EXPECT_TRUE(List(store, kind).empty());
        }
        EXPECT_FALSE(store.HasPrivateKey(Pki("signer.der")));
        Platform::TrustEvaluation evaluation;
        EXPECT_EQ(store.EvaluateTrust(Pki("signer.der"), evaluation), Platform::kStatusSuccess);
        EXPECT_EQ(evaluation.result, Platform::TrustResult::RecoverableTrustFailure);
    }
}

TEST_F(KeyStoreTest, UnknownStoreKindListsNothing) {
    Put("personal", "signer.pem");
    auto store = Store();
    std::vector<Bytes> certificates{Bytes{1}};
    EXPECT_EQ(store.ListCertificates(static_cast<StoreKind>(7), certificates),
              Platform::kStatusSuccess);
    EXPECT_TRUE(certificates.empty());
}

TEST_F(KeyStoreTest, RootIsRootFolderThenSystemBundle) {
    Put("root", "root.crt");
    const fs::path bundle = folder_.path() / "bundle.crt";
    qtest::WriteBytes(bundle, Concat({Pki("impostor-intermediate.crt"), Pki("root.crt")}));
    auto store = Store(bundle.string());
    EXPECT_EQ(CommonNames(List(store, StoreKind::Root)),
              (Names{"Quorvex Test Root CA", "Quorvex Test Intermediate"}));
}

TEST_F(KeyStoreTest, SystemRootsFollowTheEnvironmentSwitch) {
    Put("root", "root.crt");
    {
        qtest::ScopedEnv env(qtest::ScopedEnv::Values{{"QUORVEX_SYSTEM_ROOTS", "0"}});
        Platform::FileKeyStore store(Dir().string());
        EXPECT_EQ(CommonNames(List(store, StoreKind::Root)), (Names{"Quorvex Test Root CA"}));
    }
    std::vector<Bytes> system;
    Platform::FileKeyStore("", Platform::SystemRoots::kDefaultFile)
        .ListCertificates(StoreKind::Root, system);
    if (system.empty()) GTEST_SKIP() << "no system CA bundle on this machine";
    for (const char* value : {"", "1"}) {
        SCOPED_TRACE(std::string("QUORVEX_SYSTEM_ROOTS=") + value);
        qtest::ScopedEnv env(qtest::ScopedEnv::Values{{"QUORVEX_SYSTEM_ROOTS", value}});
        Platform::FileKeyStore store(Dir().string());
        const std::vector<Bytes> roots = List(store, StoreKind::Root);
        ASSERT_EQ(roots.size(), system.size() + 1);
        EXPECT_EQ(roots.front(), Pki("root.der"));
        EXPECT_TRUE(std::equal(system.begin(), system.end(), roots.begin() + 1));
    }
}

TEST_F(KeyStoreTest, SkippedAndExposedFilesAreLoggedWithoutSecrets) {
    qtest::TempFolder home;
    Logger::Release();
    Logger::SetHomeDirectory(home.path().string());
    const fs::path log = home.path() / "Library/Preferences/Quorvex/QuorvexSafari.log";
    fs::create_directories(log.parent_path());

    Put("personal", "signer-encrypted.pem");
    Put("personal", "signer-protected.p12");
    Write("personal", "broken.pem", FirstHalf(Pki("recipient.pem")));
    Write("personal", "wrong-key.pem", Concat({Pki("recipient.crt"), Pki("signer.key")}));
    Put("personal", "user2.p12", "exposed.p12");
    fs::permissions(Dir() / "personal" / "exposed.p12", fs::perms::group_read,
                    fs::perm_options::add);
    List(Store(), StoreKind::Personal);
    Logger::Release();
    Logger::SetHomeDirectory("");

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string written = text.str();
    for (const char* file : {"signer-encrypted.pem", "signer-protected.p12", "broken.pem",
                             "wrong-key.pem", "exposed.p12"}) {
        EXPECT_NE(written.find(file), std::string::npos) << file << " not in the log:\n" << written;
    }
    EXPECT_NE(written.find("password"), std::string::npos);
    EXPECT_NE(written.find("open to other users"), std::string::npos);
    // Nothing of a key: no PEM text and no line of its Base64.
    EXPECT_EQ(written.find("-----"), std::string::npos);
    const Bytes keyFile = Pki("signer.key");
    const std::string key(keyFile.begin(), keyFile.end());
    const std::string keyLine = key.substr(key.find('\n') + 1, 64);
    EXPECT_EQ(written.find(keyLine), std::string::npos);
}

TEST(KeyStoreFactory, PicksTheFolderFromTheEnvironment) {
    struct Case {
        const char* what;
        qtest::ScopedEnv::Values env;
        std::string expected;
    };
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const Case cases[] = {
        {"QUORVEX_KEYSTORE", {{"QUORVEX_KEYSTORE", "/srv/ks"}, {"HOME", "/home/x"}}, "/srv/ks"},
        {"HOME", {{"QUORVEX_KEYSTORE", ""}, {"HOME", "/home/x"}}, "/home/x/.quorvex/keystore"},
        {"user database",
         {{"QUORVEX_KEYSTORE", ""}, {"HOME", ""}},
         std::string(user->pw_dir) + "/.quorvex/keystore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::ScopedEnv env(c.env);
        // An empty value in the table stands for an unset variable.
        for (const auto& variable : c.env) {
            if (variable.second.empty()) unsetenv(variable.first.c_str());
        }
        std::unique_ptr<Platform::KeyStore> store = Platform::CreateKeyStore();
        ASSERT_NE(store, nullptr);
        auto* files = dynamic_cast<Platform::FileKeyStore*>(store.get());
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->Directory(), c.expected);
    }
}

TEST_F(KeyStoreTest, FactoryStoreReadsTheConfiguredFolder) {
    Put("personal", "signer.pem");
    qtest::ScopedEnv env(qtest::ScopedEnv::Values{{"QUORVEX_KEYSTORE", Dir().string()}});
    std::unique_ptr<Platform::KeyStore> store = Platform::CreateKeyStore();
    EXPECT_EQ(CommonNames(List(*store, StoreKind::Personal)), (Names{"Quorvex Signer"}));
}

}  // namespace
