/*
 * Tests the PKCS#11 key source against the SoftHSM2 tokens that the shared token environment
 * builds. Each test writes a pkcs11-modules file into its own temporary folder, creates a source
 * over that folder, and checks listed identities and certificates, trust, signing, decryption and
 * PIN handling. A ScriptedPrompt feeds PINs and logs every question and forgotten entry, so the
 * expectations are counts and "location|label|attempt" strings. The token-removal case runs in a
 * death-test child because a deleted token folder breaks SoftHSM2's slot listing for the rest of
 * that process.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TokenFixture.h"
#include "platform/keystore/KeyOperations.h"
#include "platform/keystore/Pkcs11Source.h"

namespace qtest {

namespace {

using namespace Platform;

// Calling Tokens() during static initialization registers the global environment before
// RUN_ALL_TESTS. Its SetUp therefore sets SOFTHSM2_CONF before any test loads the module,
// including the p11-kit test that writes no modules file.
const TokenEnvironment& registered = Tokens();

// A key-store folder whose pkcs11-modules file holds `lines`.
class Pkcs11SourceTest : public ::testing::Test {
protected:
    void WriteModules(const std::vector<std::string>& lines) {
        // Opening the file truncates it, so each call replaces the module list rather than
        // appending to it.
        std::ofstream out(dir_ / "pkcs11-modules");
        for (const std::string& line : lines) out << line << "\n";
    }
    std::unique_ptr<KeySource> Source() { return CreatePkcs11Source(dir_.path()); }

    // Where the source says `name` of the authority lives; "" when it is no identity.
    std::string LocationOf(KeySource& source, const std::string& name) {
        std::vector<KeyIdentity> identities;
        // With no answers, any PIN question asked during listing is cancelled.
        qtest::ScriptedPrompt unanswered({});
        source.ListIdentities(identities, unanswered);
        for (const KeyIdentity& identity : identities) {
            // Matches on the DER bytes of the authority's file and returns the label of the token
            // that holds the identity.
            if (identity.certificate == Pki(name + ".der")) return identity.location.label;
        }
        return "";
    }

    TempDir dir_;
};

TEST_F(Pkcs11SourceTest, ListsEveryIdentityOfEveryTokenWithItsLabel) {
    // The comment line, blank line and padding spaces check that the source skips comments and
    // empty lines and trims the module path.
    WriteModules({"# the test tokens", "", "  " + Tokens().Module() + "  "});
    std::unique_ptr<KeySource> source = Source();
    EXPECT_EQ("pkcs11", source->Name());
    EXPECT_EQ("Quorvex Token A", LocationOf(*source, "signer"));
    EXPECT_EQ("Quorvex Token A", LocationOf(*source, "recipient"));
    EXPECT_EQ("Quorvex Token B", LocationOf(*source, "user2"));
    // The identity on the locked token is still listed, although the prompt answers nothing.
    EXPECT_EQ("Quorvex Locked", LocationOf(*source, "multi"));
    // A CA certificate on a token, without key: a certificate, not an identity.
    EXPECT_EQ("", LocationOf(*source, "intermediate"));
    std::vector<Bytes> certificates;
    source->ListCertificates(certificates);
    EXPECT_NE(certificates.end(),
              std::find(certificates.begin(), certificates.end(), Pki("intermediate.der")));
    EXPECT_NE(certificates.end(),
              std::find(certificates.begin(), certificates.end(), Pki("signer.der")));
    std::vector<KeyIdentity> identities;
    qtest::ScriptedPrompt unanswered({});
    source->ListIdentities(identities, unanswered);
    // Five identities in all, counting those not named above.
    EXPECT_EQ(5u, identities.size());
    for (const KeyIdentity& identity : identities) {
        EXPECT_EQ(KeyLocationKind::Token, identity.location.kind);
    }
}

TEST_F(Pkcs11SourceTest, FindsTheTokensThroughP11KitRegistrationWithoutModulesFile) {
    // Debian's softhsm2 registers its module with p11-kit.
    std::unique_ptr<KeySource> source = Source();
    EXPECT_EQ("Quorvex Token B", LocationOf(*source, "user2"));
}

TEST_F(Pkcs11SourceTest, ModuleThatDoesNotLoadIsSkipped) {
    // The first two entries cannot load as modules: one path does not exist, and the other names a
    // file that is no shared library. Loading must go on to the real module.
    WriteModules({dir_ / "no-such-module.so", "/etc/passwd", Tokens().Module()});
    std::unique_ptr<KeySource> source = Source();
    EXPECT_EQ("Quorvex Token A", LocationOf(*source, "signer"));
}

// Signs on the token and checks the signature with the certificate's public key.
KeyStoreStatus SignOnToken(KeySource& source, const std::string& name, ScriptedPrompt& prompt) {
    EvpPkeyPtr key;
    const KeyStoreStatus status = source.LoadPrivateKey(Pki(name + ".der"), prompt, key);
    // Returning the load status early lets callers expect a cancellation without a sign attempt.
    if (status != kStatusSuccess) return status;
    EXPECT_TRUE(key);
    // Thirty-two bytes is the size of a SHA-256 digest. Verifying against the certificate shows
    // that the token key belongs to that certificate.
    const Bytes digest(32, 0x5A);
    Bytes signature;
    EXPECT_EQ(kStatusSuccess,
              KeyOperations::SignDigest(key.get(), DigestType::SHA256, digest, signature));
    EXPECT_EQ(kStatusSuccess, KeyOperations::VerifyDigest(Pki(name + ".der"), DigestType::SHA256,
                                                          digest, signature));
    return status;
}

TEST_F(Pkcs11SourceTest, SignsOnTheTokenAfterThePin) {
    WriteModules({Tokens().Module()});
    std::unique_ptr<KeySource> source = Source();
    // The answers are used in order: "1234" for Token A, then "5678" for Token B. Attempt 1 in
    // each logged question means each PIN was right the first time.
    ScriptedPrompt prompt({"1234", "5678"});
    EXPECT_EQ(kStatusSuccess, SignOnToken(*source, "signer", prompt));
    EXPECT_EQ(kStatusSuccess, SignOnToken(*source, "user2", prompt));
    EXPECT_EQ((std::vector<std::string>{"Quorvex Token A|Quorvex Token A|1",
                                        "Quorvex Token B|Quorvex Token B|1"}),
              prompt.asked);
}

// Smart cards keep no NSS trust objects: reading them adds nothing and leaves the tokens
// usable.
TEST_F(Pkcs11SourceTest, TokensWithoutTrustObjectsAddNoTrust) {
    WriteModules({Tokens().Module()});
    std::unique_ptr<KeySource> source = Source();
    SourceTrust trust;
    source->ListTrust(trust);
    EXPECT_TRUE(trust.anchors.empty());
    EXPECT_TRUE(trust.distrusted.empty());
    ScriptedPrompt prompt({"1234"});
    // Signing after ListTrust shows that reading trust left the token usable.
    EXPECT_EQ(kStatusSuccess, SignOnToken(*source, "signer", prompt));
}

TEST_F(Pkcs11SourceTest, EveryUseOfTheKeyAsksForThePinAgain) {
    WriteModules({Tokens().Module()});
    std::unique_ptr<KeySource> source = Source();
    ScriptedPrompt prompt({"1234"});
    EXPECT_EQ(kStatusSuccess, SignOnToken(*source, "signer", prompt));
    // The single answer is used up by the first load, so the second question is cancelled. A login
    // is not reused for a later key load.
    EXPECT_EQ(kStatusCancelled, SignOnToken(*source, "signer", prompt));
    EXPECT_EQ(2u, prompt.asked.size());
}

TEST_F(Pkcs11SourceTest, DecryptsOnTheToken) {
    WriteModules({Tokens().Module()});
    std::unique_ptr<KeySource> source = Source();
    const Bytes der = Pki("recipient.der");
    // Encrypts with the certificate's public key through OpenSSL, so only the token's private key
    // can recover the secret.
    const unsigned char* p = der.data();
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_TRUE(certificate);
    EVP_PKEY* publicKey = X509_get0_pubkey(certificate);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(publicKey, nullptr);
    const Bytes secret = {1, 2, 3, 4, 5, 6, 7, 8};
    // Room for one RSA block; the unpadded decrypt below expects 256 bytes, the size of a 2048-bit
    // modulus.
    Bytes cipher(256);
    size_t length = cipher.size();
    ASSERT_EQ(1, EVP_PKEY_encrypt_init(context));
    ASSERT_EQ(1, EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING));
    ASSERT_EQ(1, EVP_PKEY_encrypt(context, cipher.data(), &length, secret.data(), secret.size()));
    EVP_PKEY_CTX_free(context);
    X509_free(certificate);

    ScriptedPrompt prompt({"1234"});
    EvpPkeyPtr key;
    ASSERT_EQ(kStatusSuccess, source->LoadPrivateKey(der, prompt, key));
    Bytes plain;
    EXPECT_EQ(kStatusSuccess, KeyOperations::Decrypt(key.get(), cipher, kPaddingPkcs1, plain));
    EXPECT_EQ(secret, plain);
    Bytes block;
    // Without padding removal, the result is the whole 256-byte padded block, not the eight-byte
    // secret.
    EXPECT_EQ(kStatusSuccess, KeyOperations::Decrypt(key.get(), cipher, kPaddingNone, block));
    EXPECT_EQ(256u, block.size());
}

struct PinCase {
    const char* name;
    const char* certificate;
    std::vector<std::string> answers;
    KeyStoreStatus status;
    size_t asked;      // questions of the prompt
    size_t forgotten;  // wrong entries the prompt was told to forget
};

// Deriving from the fixture gives each table row a fresh folder and a fresh source.
class PinCases : public Pkcs11SourceTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(PinCases, LoginOutcome) {
    const PinCase& row = GetParam();
    WriteModules({Tokens().Module()});
    std::unique_ptr<KeySource> source = Source();
    ScriptedPrompt prompt(row.answers);
    EvpPkeyPtr key;
    EXPECT_EQ(row.status, source->LoadPrivateKey(Pki(row.certificate), prompt, key));
    // A key is expected exactly when the load succeeds.
    EXPECT_EQ(row.status == kStatusSuccess, static_cast<bool>(key));
    EXPECT_EQ(row.asked, prompt.asked.size());
    EXPECT_EQ(row.forgotten, prompt.forgotten.size());
}

// Each row lists answers, expected status, questions asked and entries forgotten. In AlwaysWrong,
// three wrong PINs end with WrongSecret and "1234" is never used. TooShort and WrongThenRight
// forget the bad entry, then log in. For a locked token or a certificate on no token, nothing is
// asked. OtherTokensPin answers Token A's PIN first for user2 on Token B.
INSTANTIATE_TEST_SUITE_P(
    Table, PinCases,
    ::testing::Values(
        PinCase{"RightPin", "signer.der", {"1234"}, kStatusSuccess, 1, 0},
        PinCase{"WrongThenRight", "signer.der", {"0000", "1234"}, kStatusSuccess, 2, 1},
        PinCase{"AlwaysWrong",
                "signer.der",
                {"0000", "1111", "2222", "1234"},
                kStatusWrongSecret,
                3,
                3},
        PinCase{"TooShort", "signer.der", {"1", "1234"}, kStatusSuccess, 2, 1},
        PinCase{"Cancelled", "signer.der", {}, kStatusCancelled, 1, 0},
        PinCase{"CancelledAfterWrong", "signer.der", {"0000"}, kStatusCancelled, 2, 1},
        PinCase{"LockedIsNotAsked", "multi.der", {"1234"}, kStatusPinLocked, 0, 0},
        PinCase{"OtherTokensPin", "user2.der", {"1234", "5678"}, kStatusSuccess, 2, 1},
        PinCase{"NotOnAnyToken", "ziga.der", {"1234"}, kStatusItemNotFound, 0, 0}),
    [](const ::testing::TestParamInfo<PinCase>& info) { return std::string(info.param.name); });

// SoftHSM2 keeps failing to list its slots once a token's folder is gone, so the removal runs
// in a process of its own (with its own tokens): the other tests keep theirs.
void RemoveTokenBetweenListingAndSigning(const std::string& keyStore) {
    std::unique_ptr<KeySource> source = CreatePkcs11Source(keyStore);
    std::vector<KeyIdentity> identities;
    qtest::ScriptedPrompt unanswered({});
    source->ListIdentities(identities, unanswered);
    bool listed = false;
    for (const KeyIdentity& identity : identities) {
        listed = listed || identity.certificate == Pki("acme.der");
    }
    // Exit code 2 means the removable token's identity was never listed, so the removal would test
    // nothing.
    if (!listed) std::exit(2);
    for (const auto& entry : std::filesystem::directory_iterator(Tokens().Path() + "/tokens")) {
        // Only folders whose token.object carries the removable token's label are deleted.
        if (ReadWholeFile(entry.path() / "token.object").find("Quorvex Removable") !=
            std::string::npos) {
            std::filesystem::remove_all(entry.path());
        }
    }
    ScriptedPrompt prompt({"1234"});
    EvpPkeyPtr key;
    const KeyStoreStatus status = source->LoadPrivateKey(Pki("acme.der"), prompt, key);
    // Exit code 0 only when the source reports the token absent, yields no key and asks for no
    // PIN; otherwise it exits with 3.
    std::exit(status == kStatusTokenAbsent && !key && prompt.asked.empty() ? 0 : 3);
}

TEST_F(Pkcs11SourceTest, TokenRemovedBetweenListingAndSigning) {
    WriteModules({Tokens().Module()});
    // The threadsafe style re-runs the test binary for the child, so the child builds its own
    // tokens and modules file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RemoveTokenBetweenListingAndSigning(dir_.path()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qtest
