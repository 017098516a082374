// Trust from sources beyond the key-store folder (tokens, NSS databases): their anchors,
// certificates and distrust, and that they are asked only when the folder does not decide.
#include <openssl/x509.h>

#include <memory>

#include "platform/KeyStoreFixture.h"
#include "platform/keystore/FileKeyStore.h"
#include "platform/keystore/KeyStore.h"
#include "platform/keystore/OpenSslSupport.h"
#include "platform/keystore/TokenSource.h"

namespace {

using namespace Platform;
using qtest::KeyStoreTest;
using qtest::Pki;
using Codes = std::vector<KeyStoreStatus>;

// A further source whose trust a test sets, counting how often it is read.
class FakeSource : public KeySource {
public:
    // The read counter is held by reference, so the test still sees reads made after the store
    // takes ownership of the source.
    FakeSource(std::vector<std::string> anchors, std::vector<std::string> certificates,
               std::vector<std::string> distrusted, int& reads)
        : anchors_(std::move(anchors)),
          certificates_(std::move(certificates)),
          distrusted_(std::move(distrusted)),
          reads_(reads) {}

    std::string Name() const override { return "fake"; }
    void ListIdentities(std::vector<KeyIdentity>&, KeySecretPrompt&) const override {}
    // Each call counts as one read; names map to DER files of the test PKI by appending ".der".
    void ListCertificates(std::vector<Bytes>& certificates) const override {
        ++reads_;
        for (const std::string& name : certificates_) certificates.push_back(Pki(name + ".der"));
    }
    // This also counts as a read. Distrust entries carry the issuer and serial number taken from
    // the parsed certificate, not its DER bytes.
    void ListTrust(SourceTrust& trust) const override {
        ++reads_;
        for (const std::string& name : anchors_) trust.anchors.push_back(Pki(name + ".der"));
        for (const std::string& name : distrusted_) {
            qtest::X509Ptr certificate = qtest::ParseDer(Pki(name + ".der"));
            trust.distrusted.push_back(KeyStoreOpenSsl::IssuerSerialOf(certificate.get()));
        }
    }
    // The fake holds no keys, so every key lookup answers not found.
    KeyStoreStatus LoadPrivateKey(const Bytes&, KeySecretPrompt&, EvpPkeyPtr&) const override {
        return kStatusItemNotFound;
    }

private:
    std::vector<std::string> anchors_, certificates_, distrusted_;
    int& reads_;
};

// One row per trust scenario; the evaluated chain has three elements: signer, intermediate, root.
struct SourceTrustCase {
    const char* name;
    std::vector<std::string> folderFiles;  // folder/file of the authority
    // The further source: anchors, certificates, distrusted (names of the authority).
    std::vector<std::string> anchors, certificates, distrusted;
    TrustResult result;
    std::vector<Codes> codes;  // of each chain element, the signer first
    // Whether the further source must have been read at least once during evaluation.
    bool sourceRead;
};

// An element that carries no status codes.
const Codes kNone;
const Codes kDistrusted = {kStatusCertDistrusted};

// In RootDistrustedOutweighsTheFolder the root is in the folder, yet the source's distrust turns
// the result into Deny with two codes on the root. In NothingTrusted the source offers the root
// only as a certificate, not as an anchor, so the chain is built but its root stays untrusted and
// the failure is recoverable.
const SourceTrustCase kCases[] = {
    // The folder decides: the further source is not read, so its distrust does not count.
    {"FolderDecidesAlone",
     {"root/root.crt", "other/intermediate.crt"},
     {},
     {},
     {"root"},
     TrustResult::Proceed,
     {kNone, kNone, kNone},
     false},
    {"AnchorOnlyInTheSource",
     {"other/intermediate.crt"},
     {"root"},
     {},
     {},
     TrustResult::Proceed,
     {kNone, kNone, kNone},
     true},
    {"IntermediateOnlyInTheSource",
     {"root/root.crt"},
     {},
     {"intermediate"},
     {},
     TrustResult::Proceed,
     {kNone, kNone, kNone},
     true},
    {"RootDistrustedOutweighsTheFolder",
     {"root/root.crt"},
     {},
     {"intermediate"},
     {"root"},
     TrustResult::Deny,
     {kNone, kNone, {kStatusUntrustedRoot, kStatusCertDistrusted}},
     true},
    {"DistrustedIntermediate",
     {"other/intermediate.crt"},
     {"root"},
     {},
     {"intermediate"},
     TrustResult::Deny,
     {kNone, kDistrusted, kNone},
     true},
    {"DistrustedSigner",
     {"other/intermediate.crt"},
     {"root"},
     {},
     {"signer"},
     TrustResult::Deny,
     {kDistrusted, kNone, kNone},
     true},
    {"NothingTrusted",
     {"other/intermediate.crt"},
     {},
     {"root"},
     {},
     TrustResult::RecoverableTrustFailure,
     {kNone, kNone, {kStatusUntrustedRoot}},
     true},
};

class SourceTrustTest : public KeyStoreTest,
                        public ::testing::WithParamInterface<SourceTrustCase> {};

TEST_P(SourceTrustTest, ResultAndEvidence) {
    const SourceTrustCase& row = GetParam();
    // Each entry is "folder/file": the part before the first slash names the key-store folder and
    // the rest the file Put places there.
    for (const std::string& file : row.folderFiles) {
        const size_t slash = file.find('/');
        Put(file.substr(0, slash), file.substr(slash + 1));
    }
    int reads = 0;
    FileKeyStore store = Store();
    store.AddSource(
        std::make_unique<FakeSource>(row.anchors, row.certificates, row.distrusted, reads));
    TrustEvaluation evaluation;
    // The call itself succeeds even when trust is denied; the verdict is in evaluation.result.
    ASSERT_EQ(kStatusSuccess, store.EvaluateTrust(Pki("signer.der"), evaluation));
    EXPECT_EQ(row.result, evaluation.result);
    std::vector<Codes> codes;
    for (const TrustElement& element : evaluation.chain) codes.push_back(element.statusCodes);
    EXPECT_EQ(row.codes, codes);
    // Only whether the source was read matters, not how many times.
    EXPECT_EQ(row.sourceRead, reads > 0);
}

// The row's name becomes the test name, so each row needs a distinct name usable as an identifier.
INSTANTIATE_TEST_SUITE_P(Cases, SourceTrustTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SourceTrustCase>& info) {
                             return std::string(info.param.name);
                         });

// A chain the folder decides asks no token source for its modules (none is loaded); one it
// does not decide asks.
TEST_F(KeyStoreTest, TokenModulesAreListedOnlyWhenTheFolderDoesNotDecide) {
    // Only the intermediate is in the folder, so the chain reaches no anchor there and the token
    // source is consulted.
    Put("other", "intermediate.crt");
    int listed = 0;
    FileKeyStore store = Store();
    // The lambda stands in for loading modules; it counts its calls and reports no modules, so the
    // source adds nothing to trust.
    store.AddSource(std::make_unique<TokenSource>("counting", [&listed] {
        ++listed;
        return std::vector<TokenModule>();
    }));
    TrustEvaluation evaluation;
    ASSERT_EQ(kStatusSuccess, store.EvaluateTrust(Pki("signer.der"), evaluation));
    EXPECT_EQ(TrustResult::RecoverableTrustFailure, evaluation.result);
    EXPECT_GT(listed, 0);

    // The root is added to the same store after it was made, and the second evaluation completes
    // from the folder, so the store picks up files added later.
    Put("root", "root.crt");
    // Resetting the counter isolates the second evaluation.
    listed = 0;
    ASSERT_EQ(kStatusSuccess, store.EvaluateTrust(Pki("signer.der"), evaluation));
    EXPECT_EQ(TrustResult::Proceed, evaluation.result);
    EXPECT_EQ(0, listed);
}

TEST_F(KeyStoreTest, DistrustedRootIsNoAnchorOfTheRootStore) {
    Put("root", "root.crt");
    int reads = 0;
    FileKeyStore store = Store();
    store.AddSource(std::make_unique<FakeSource>(std::vector<std::string>{"intermediate"},
                                                 std::vector<std::string>{},
                                                 std::vector<std::string>{"root"}, reads));
    // The source offers the intermediate as an anchor and distrusts the root, so the root store
    // lists only the intermediate even though the folder holds root.crt.
    EXPECT_EQ(std::vector<Bytes>{Pki("intermediate.der")}, List(store, StoreKind::Root));
}

}  // namespace
