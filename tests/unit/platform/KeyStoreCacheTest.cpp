#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/KeyStoreFixture.h"
#include "platform/keystore/FileKeyStore.h"
#include "platform/keystore/KeyStore.h"
#include "support/Logger.h"

namespace {

using Platform::Bytes;
using Platform::StoreKind;
using Platform::TrustResult;
using qtest::KeyStoreTest;
using qtest::Pki;
using qtest::PkiDir;
namespace fs = std::filesystem;

// The module's log while the object lives, in a home folder of its own.
class CapturedLog {
public:
    CapturedLog() {
        Logger::Release();
        Logger::SetHomeDirectory(home_.path().string());
        fs::create_directories(File().parent_path());
    }
    ~CapturedLog() {
        Logger::Release();
        Logger::SetHomeDirectory("");
    }
    std::string Text() const {
        Logger::Release();
        std::ifstream in(File());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    fs::path File() const { return home_.path() / "Library/Preferences/Quorvex/QuorvexSafari.log"; }
    qtest::TempFolder home_;
};

// A file rewritten, replaced or removed between two calls of the same store is seen by the
// second call, however soon it comes.
TEST_F(KeyStoreTest, EveryCallSeesTheFilesAsTheyAreNow) {
    struct Case {
        const char* what;
        StoreKind kind;
        std::function<void()> change;
        std::vector<std::string> before;  // PKI files whose DER the store lists
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"personal file rewritten in place",
         StoreKind::Personal,
         [this] { Write("personal", "id.pem", Pki("recipient.pem")); },
         {"signer.der"},
         {"recipient.der"}},
        {"personal file removed",
         StoreKind::Personal,
         [this] { fs::remove(Dir() / "personal" / "id.pem"); },
         {"signer.der"},
         {}},
        {"other file renamed over",
         StoreKind::Other,
         [this] {
             Write("other", ".new", Pki("tsa.crt"));
             fs::rename(Dir() / "other" / ".new", Dir() / "other" / "c.crt");
         },
         {"signer.der", "acme.der"},
         {"signer.der", "tsa.der"}},
        {"root file added",
         StoreKind::Root,
         [this] { Write("root", "r.crt", Pki("root.crt")); },
         {},
         {"root.der"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Dir());
        Write("personal", "id.pem", Pki("signer.pem"));
        Write("other", "c.crt", Pki("acme.crt"));
        fs::create_directories(Dir() / "root");
        auto store = Store();
        std::vector<Bytes> expected;
        for (const std::string& name : c.before) expected.push_back(Pki(name));
        EXPECT_EQ(List(store, c.kind), expected);
        c.change();
        expected.clear();
        for (const std::string& name : c.after) expected.push_back(Pki(name));
        EXPECT_EQ(List(store, c.kind), expected);
    }
}

TEST_F(KeyStoreTest, SystemBundleIsReadOnlyForChainsTheOwnAnchorsDoNotDecide) {
    // A bundle that cannot be parsed says so in the log each time it is read.
    const fs::path bundle = folder_.path() / "broken-bundle.crt";
    qtest::WriteBytes(bundle, qtest::ToBytes("-----BEGIN CERTIFICATE-----\nAAAA\n"
                                             "-----END CERTIFICATE-----\n"));
    Put("root", "root.crt");
    Put("other", "intermediate.crt");
    auto store = Store(bundle.string());

    struct Case {
        const char* certificate;
        TrustResult result;
        bool bundleRead;
    };
    const Case cases[] = {
        {"signer.der", TrustResult::Proceed, false},
        {"impostor-intermediate.der", TrustResult::RecoverableTrustFailure, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.certificate);
        CapturedLog log;
        // A new stamp each time: the bundle counts as changed and is read again when needed.
        qtest::WriteBytes(bundle, qtest::ReadBytes(bundle));
        Platform::TrustEvaluation evaluation;
        ASSERT_EQ(store.EvaluateTrust(Pki(c.certificate), evaluation), Platform::kStatusSuccess);
        EXPECT_EQ(evaluation.result, c.result);
        EXPECT_EQ(log.Text().find(bundle.filename().string()) != std::string::npos, c.bundleRead)
            << log.Text();
    }
}

TEST_F(KeyStoreTest, ListingAndTrustNeverDecodeAPrivateKey) {
    // The key block is damaged: decoding it would make the file malformed and log it.
    Bytes pem = Pki("signer.pem");
    const std::string text(pem.begin(), pem.end());
    const size_t keyBody = text.find("-----BEGIN PRIVATE KEY-----") + 28;
    ASSERT_NE(keyBody, std::string::npos + 28);
    pem[keyBody] = 'N';  // still Base64, but no longer the key's DER
    Write("personal", "signer.pem", pem);
    Put("root", "root.crt");
    Put("other", "intermediate.crt");
    CapturedLog log;
    auto store = Store();
    EXPECT_EQ(List(store, StoreKind::Other).size(), 2u);
    Platform::TrustEvaluation evaluation;
    ASSERT_EQ(store.EvaluateTrust(Pki("signer.der"), evaluation), Platform::kStatusSuccess);
    EXPECT_EQ(evaluation.result, TrustResult::Proceed);
    EXPECT_EQ(log.Text().find("signer.pem"), std::string::npos) << log.Text();
    // Asking for the identities does decode it.
    EXPECT_TRUE(List(store, StoreKind::Personal).empty());
    EXPECT_NE(log.Text().find("signer.pem"), std::string::npos);
}

TEST_F(KeyStoreTest, StoresOnOneFolderWorkConcurrently) {
    Put("personal", "signer.pem");
    Put("root", "root.crt");
    Put("other", "intermediate.crt");
    auto store = Store();
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            auto own = Store();
            for (int i = 0; i < 25; ++i) {
                Platform::TrustEvaluation evaluation;
                std::vector<Bytes> personal;
                own.ListCertificates(StoreKind::Personal, personal);
                if (own.EvaluateTrust(Pki("signer.der"), evaluation) != Platform::kStatusSuccess ||
                    evaluation.result != TrustResult::Proceed || personal.size() != 1)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
