#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/KeyStoreFixture.h"
#include "platform/keystore/FileKeyStore.h"
#include "platform/keystore/IdentityScope.h"
#include "platform/keystore/KeySource.h"
#include "support/OpenSslHandles.h"

namespace {

using Platform::Bytes;
using Platform::KeyStoreStatus;
using qtest::KeyStoreTest;
using qtest::Pki;
namespace fs = std::filesystem;

// Answers with the entries it was given, one per question (none left: cancels), and records
// what it was asked.
class ScriptedPrompt : public Platform::KeySecretPrompt {
public:
    explicit ScriptedPrompt(std::vector<std::string> entries) : entries_(std::move(entries)) {}

    bool Ask(const Platform::KeyLocation& location, const std::string& label, int attempt,
             Platform::SecretText& secret) override {
        asked.push_back({location.label, label, attempt});
        if (next_ >= entries_.size()) return false;
        const std::string& entry = entries_[next_++];
        secret.Assign(entry.data(), entry.size());
        return true;
    }
    void Forget(const Platform::KeyLocation&, const std::string&) override { ++forgotten; }

    struct Question {
        std::string file;
        std::string label;
        int attempt;
        bool operator==(const Question& other) const {
            return file == other.file && label == other.label && attempt == other.attempt;
        }
    };
    std::vector<Question> asked;
    int forgotten = 0;

private:
    std::vector<std::string> entries_;
    size_t next_ = 0;
};

// True when `signature` is signer's RSA PKCS#1 v1.5 SHA-256 signature over `digest`.
bool VerifiesWithSigner(const Bytes& digest, const Bytes& signature) {
    qtest::X509Ptr certificate = qtest::ParseDer(Pki("signer.der"));
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    OpenSsl::EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
    return context && EVP_PKEY_verify_init(context.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
           EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) == 1 &&
           EVP_PKEY_verify(context.get(), signature.data(), signature.size(), digest.data(),
                           digest.size()) == 1;
}

struct UnlockCase {
    const char* what;
    const char* file;                  // in personal/, from the authority
    std::vector<std::string> entries;  // the user's answers, in order
    KeyStoreStatus status;
    std::vector<int> attempts;  // the attempt number of each question
};

const UnlockCase kUnlockCases[] = {
    {"encrypted PKCS#8, right password",
     "signer-encrypted.pem",
     {"test"},
     Platform::kStatusSuccess,
     {1}},
    {"traditional encrypted PEM, wrong then right",
     "signer-legacy.pem",
     {"nope", "test"},
     Platform::kStatusSuccess,
     {1, 2}},
    {"PKCS#12, right password", "signer-locked.p12", {"test"}, Platform::kStatusSuccess, {1}},
    {"PKCS#12, empty then right",
     "signer-locked.p12",
     {"", "test"},
     Platform::kStatusSuccess,
     {1, 2}},
    {"PKCS#12, cancelled", "signer-locked.p12", {}, Platform::kStatusCancelled, {1}},
    {"encrypted PKCS#8, wrong then cancelled",
     "signer-encrypted.pem",
     {"nope"},
     Platform::kStatusCancelled,
     {1, 2}},
    {"PKCS#12, wrong every time",
     "signer-locked.p12",
     {"a", "b", "c", "test"},
     Platform::kStatusWrongSecret,
     {1, 2, 3}},
    {"traditional encrypted PEM, wrong every time",
     "signer-legacy.pem",
     {"a", "b", "c"},
     Platform::kStatusWrongSecret,
     {1, 2, 3}},
};

TEST_F(KeyStoreTest, LockedKeysAreUnlockedThroughThePromptWhenUsed) {
    const Bytes digest = qtest::Digest(EVP_sha256(), qtest::ToBytes("Quorvex signs this message"));
    for (const UnlockCase& c : kUnlockCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Dir());
        Put("personal", c.file);
        auto prompt = std::make_shared<ScriptedPrompt>(c.entries);
        auto store = Store();
        store.SetSecretPrompt(prompt);

        // Listing and looking the key up never ask.
        EXPECT_EQ(List(store, Platform::StoreKind::Personal),
                  std::vector<Bytes>{Pki("signer.der")});
        Platform::KeyLocation location;
        ASSERT_TRUE(store.FindKeyLocation(Pki("signer.der"), location));
        EXPECT_EQ(location.kind, Platform::KeyLocationKind::File);
        EXPECT_EQ(location.label, c.file);
        EXPECT_TRUE(prompt->asked.empty());

        Bytes signature;
        EXPECT_EQ(
            store.SignDigest(Pki("signer.der"), Platform::DigestType::SHA256, digest, signature),
            c.status);
        EXPECT_EQ(c.status == Platform::kStatusSuccess, VerifiesWithSigner(digest, signature));
        std::vector<ScriptedPrompt::Question> expected;
        for (int attempt : c.attempts) expected.push_back({c.file, "Quorvex Signer", attempt});
        EXPECT_EQ(prompt->asked, expected);
        // Each wrong entry is forgotten, so that a remembered one is not offered again.
        const int wrong = c.status == Platform::kStatusSuccess
                              ? static_cast<int>(c.attempts.size()) - 1
                          : c.status == Platform::kStatusWrongSecret ? 3
                                                                     : 1;
        EXPECT_EQ(prompt->forgotten, c.entries.empty() ? 0 : wrong);
    }
}

TEST_F(KeyStoreTest, ALockedKeyOpensForDecryptionToo) {
    Put("personal", "signer-locked.p12");
    auto prompt = std::make_shared<ScriptedPrompt>(std::vector<std::string>{"test"});
    auto store = Store();
    store.SetSecretPrompt(prompt);
    qtest::X509Ptr certificate = qtest::ParseDer(Pki("signer.der"));
    OpenSsl::EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(X509_get0_pubkey(certificate.get()), nullptr));
    const Bytes secret = qtest::ToBytes("content key 1234");
    size_t length = 0;
    ASSERT_EQ(EVP_PKEY_encrypt_init(context.get()), 1);
    ASSERT_EQ(EVP_PKEY_encrypt(context.get(), nullptr, &length, secret.data(), secret.size()), 1);
    Bytes cipher(length);
    ASSERT_EQ(EVP_PKEY_encrypt(context.get(), cipher.data(), &length, secret.data(), secret.size()),
              1);
    Bytes plain;
    EXPECT_EQ(store.Decrypt(Pki("signer.der"), cipher, Platform::kPaddingPkcs1, plain),
              Platform::kStatusSuccess);
    EXPECT_EQ(plain, secret);
}

TEST_F(KeyStoreTest, AnUnlockedKeyOfAnotherCertificateIsRefused) {
    // The key that needs a password is paired by position; once open, it must fit.
    Write("personal", "mixed.pem", [] {
        Bytes all = Pki("recipient.crt");
        const Bytes key = Pki("signer-encrypted.key");
        all.insert(all.end(), key.begin(), key.end());
        return all;
    }());
    auto prompt = std::make_shared<ScriptedPrompt>(std::vector<std::string>{"test"});
    auto store = Store();
    store.SetSecretPrompt(prompt);
    Bytes signature;
    EXPECT_EQ(store.SignDigest(Pki("recipient.der"), Platform::DigestType::SHA256,
                               qtest::Digest(EVP_sha256(), qtest::ToBytes("x")), signature),
              Platform::kStatusItemNotFound);
    EXPECT_TRUE(signature.empty());
}

TEST_F(KeyStoreTest, ASealedFileOpensOnlyInsideAnIdentityScopeAskingOncePerScope) {
    // OpenSSL's default export: the certificate bag is encrypted too.
    Put("personal", "signer-protected.p12", "sealed.p12");
    auto prompt =
        std::make_shared<ScriptedPrompt>(std::vector<std::string>{"nope", "test", "test"});
    auto store = Store();
    store.SetSecretPrompt(prompt);
    const Bytes digest = qtest::Digest(EVP_sha256(), qtest::ToBytes("sealed"));
    using Question = ScriptedPrompt::Question;

    // Outside every operation (verification) the file shows nothing and nobody is asked.
    EXPECT_TRUE(List(store, Platform::StoreKind::Personal).empty());
    EXPECT_FALSE(store.HasPrivateKey(Pki("signer.der")));
    {
        const Platform::IdentityScope operation;
        EXPECT_TRUE(List(store, Platform::StoreKind::Other).empty());
        EXPECT_TRUE(prompt->asked.empty());
        EXPECT_EQ(List(store, Platform::StoreKind::Personal),
                  std::vector<Bytes>{Pki("signer.der")});
        Platform::KeyLocation location;
        ASSERT_TRUE(store.FindKeyLocation(Pki("signer.der"), location));
        EXPECT_EQ(location.label, "sealed.p12");
        Bytes signature;
        EXPECT_EQ(
            store.SignDigest(Pki("signer.der"), Platform::DigestType::SHA256, digest, signature),
            Platform::kStatusSuccess);
        EXPECT_TRUE(VerifiesWithSigner(digest, signature));
        // The file's name is all a sealed file can show; a wrong entry is forgotten.
        EXPECT_EQ(prompt->asked, (std::vector<Question>{{"sealed.p12", "sealed.p12", 1},
                                                        {"sealed.p12", "sealed.p12", 2}}));
        EXPECT_EQ(prompt->forgotten, 1);
        EXPECT_EQ(Platform::IdentityScope::LockedFileStatus(), Platform::kStatusSuccess);
    }
    // The password is gone with the operation: the next one asks again.
    EXPECT_TRUE(List(store, Platform::StoreKind::Personal).empty());
    {
        const Platform::IdentityScope operation;
        EXPECT_EQ(List(store, Platform::StoreKind::Personal).size(), 1u);
        EXPECT_EQ(prompt->asked.size(), 3u);
    }
    // Cancelled (no entries left): left out for the whole operation, asked once.
    const Platform::IdentityScope operation;
    EXPECT_TRUE(List(store, Platform::StoreKind::Personal).empty());
    Bytes signature;
    EXPECT_EQ(store.SignDigest(Pki("signer.der"), Platform::DigestType::SHA256, digest, signature),
              Platform::kStatusItemNotFound);
    EXPECT_EQ(prompt->asked.size(), 4u);
    EXPECT_EQ(Platform::IdentityScope::LockedFileStatus(), Platform::kStatusCancelled);
}

}  // namespace
