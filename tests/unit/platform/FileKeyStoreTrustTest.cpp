#include <openssl/x509.h>

#include <ctime>

#include "platform/KeyStoreFixture.h"
#include "platform/keystore/FileKeyStore.h"
#include "platform/keystore/KeyStore.h"
#include "support/OpenSslHandles.h"

namespace {

using Platform::Bytes;
using Platform::KeyStoreStatus;
using Platform::TrustEvaluation;
using Platform::TrustResult;
using qtest::KeyStoreTest;
using qtest::Pki;
using qtest::ToBytes;
namespace fs = std::filesystem;

using Codes = std::vector<KeyStoreStatus>;

std::string CommonName(const Bytes& der) {
    qtest::X509Ptr certificate = qtest::ParseDer(der);
    char name[256] = "?";
    if (certificate) {
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, name,
                                  sizeof name);
    }
    return name;
}

// ---- Trust evaluation ----

struct TrustCase {
    const char* name;
    // Files of the authority, as folder/file.
    std::vector<std::string> files;
    const char* certificate;
    TrustResult result;
    // Common names of the chain and the status codes of each element.
    std::vector<std::string> chain;
    std::vector<Codes> codes;
};

const char kSigner[] = "Quorvex Signer";
const char kIntermediate[] = "Quorvex Test Intermediate";
const char kRoot[] = "Quorvex Test Root CA";
const std::vector<std::string> kChainFiles = {"root/root.crt", "other/intermediate.crt"};

std::vector<std::string> With(std::vector<std::string> files, const std::string& more) {
    files.push_back(more);
    return files;
}

const TrustCase kTrustCases[] = {
    {"ValidChain",
     kChainFiles,
     "signer.der",
     TrustResult::Proceed,
     {kSigner, kIntermediate, kRoot},
     {{}, {}, {}}},
    {"IntermediateFromAPkcs12",
     {"root/root.crt", "personal/signer-chain.p12"},
     "signer.der",
     TrustResult::Proceed,
     {kSigner, kIntermediate, kRoot},
     {{}, {}, {}}},
    {"TrustAnchorItself", kChainFiles, "root.der", TrustResult::Proceed, {kRoot}, {{}}},
    {"DsaCertificate",
     kChainFiles,
     "dsa.der",
     TrustResult::Proceed,
     {"Quorvex DSA Signer", kIntermediate, kRoot},
     {{}, {}, {}}},
    {"Expired",
     kChainFiles,
     "expired.der",
     TrustResult::RecoverableTrustFailure,
     {"Quorvex Expired", kIntermediate, kRoot},
     {{Platform::kStatusCertExpired}, {}, {}}},
    {"NotYetValid",
     kChainFiles,
     "notyet.der",
     TrustResult::RecoverableTrustFailure,
     {"Quorvex Not Yet Valid", kIntermediate, kRoot},
     {{Platform::kStatusCertNotYetValid}, {}, {}}},
    {"RootMissing",
     {"other/intermediate.crt"},
     "signer.der",
     TrustResult::RecoverableTrustFailure,
     {kSigner, kIntermediate},
     {{}, {Platform::kStatusIssuerNotFound}}},
    {"RootNotAnAnchor",
     {"other/intermediate.crt", "other/root.crt"},
     "signer.der",
     TrustResult::RecoverableTrustFailure,
     {kSigner, kIntermediate, kRoot},
     {{}, {}, {Platform::kStatusUntrustedRoot}}},
    {"IntermediateMissing",
     {"root/root.crt"},
     "signer.der",
     TrustResult::RecoverableTrustFailure,
     {kSigner},
     {{Platform::kStatusIssuerNotFound}}},
    {"RevokedWithCachedCrl",
     With(kChainFiles, "crls/intermediate.crl"),
     "revoked.der",
     TrustResult::FatalTrustFailure,
     {"Quorvex Revoked", kIntermediate, kRoot},
     {{Platform::kStatusCertRevoked}, {}, {}}},
    {"RevokedWithCachedPemCrl",
     With(kChainFiles, "crls/intermediate.crl.pem"),
     "revoked.der",
     TrustResult::FatalTrustFailure,
     {"Quorvex Revoked", kIntermediate, kRoot},
     {{Platform::kStatusCertRevoked}, {}, {}}},
    {"RevokedWithoutCrl",
     kChainFiles,
     "revoked.der",
     TrustResult::Proceed,
     {"Quorvex Revoked", kIntermediate, kRoot},
     {{}, {}, {}}},
    {"RevokedWithStaleCrlOnly",
     With(kChainFiles, "crls/intermediate-stale.crl"),
     "revoked.der",
     TrustResult::Proceed,
     {"Quorvex Revoked", kIntermediate, kRoot},
     {{}, {}, {}}},
    // Its authority key identifier is not the intermediate's: it is no CRL of that issuer.
    {"ForgedCrlRevokesNothing",
     With(kChainFiles, "crls/intermediate-forged.crl"),
     "signer.der",
     TrustResult::Proceed,
     {kSigner, kIntermediate, kRoot},
     {{}, {}, {}}},
    {"NotListedInCachedCrls",
     With(With(kChainFiles, "crls/intermediate.crl"), "crls/root.crl"),
     "signer.der",
     TrustResult::Proceed,
     {kSigner, kIntermediate, kRoot},
     {{}, {}, {}}},
};

void PrintTo(const TrustCase& c, std::ostream* out) { *out << c.name; }

class KeyStoreTrust : public KeyStoreTest, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(KeyStoreTrust, ResultChainAndEvidence) {
    const TrustCase& c = GetParam();
    for (const std::string& file : c.files) {
        const size_t slash = file.find('/');
        Put(file.substr(0, slash), file.substr(slash + 1));
    }
    auto store = Store();
    TrustEvaluation evaluation;
    ASSERT_EQ(store.EvaluateTrust(Pki(c.certificate), evaluation), Platform::kStatusSuccess);
    EXPECT_EQ(evaluation.result, c.result);
    std::vector<std::string> chain;
    std::vector<Codes> codes;
    for (const Platform::TrustElement& element : evaluation.chain) {
        chain.push_back(CommonName(element.der));
        codes.push_back(element.statusCodes);
    }
    EXPECT_EQ(chain, c.chain);
    EXPECT_EQ(codes, c.codes);
    ASSERT_FALSE(evaluation.chain.empty());
    EXPECT_EQ(evaluation.chain.front().der, Pki(c.certificate));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyStoreTrust, ::testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyStoreTest, ACachedCrlWithABrokenSignatureRevokesNothing) {
    Put("root", "root.crt");
    Put("other", "intermediate.crt");
    Bytes damaged = Pki("intermediate.crl");
    damaged[damaged.size() - 10] ^= 0x01;  // inside the signature
    Write("crls", "damaged.crl", damaged);
    auto store = Store();
    for (const char* certificate : {"revoked.der", "signer.der"}) {
        SCOPED_TRACE(certificate);
        TrustEvaluation evaluation;
        ASSERT_EQ(store.EvaluateTrust(Pki(certificate), evaluation), Platform::kStatusSuccess);
        EXPECT_EQ(evaluation.result, TrustResult::RecoverableTrustFailure);
        ASSERT_EQ(evaluation.chain.size(), 3u);
        EXPECT_EQ(evaluation.chain[0].statusCodes, Codes{Platform::kStatusCrlUnusable});
    }
}

TEST_F(KeyStoreTest, TrustOfBytesThatAreNoCertificateIsNotEvaluated) {
    Put("root", "root.crt");
    auto store = Store();
    const Bytes der = Pki("signer.der");
    for (const Bytes& input :
         {Bytes(), ToBytes("junk"), Pki("signer.crt"), Bytes(der.begin(), der.end() - 1)}) {
        TrustEvaluation evaluation;
        evaluation.result = TrustResult::Proceed;
        EXPECT_EQ(store.EvaluateTrust(input, evaluation), Platform::kStatusInvalidInput);
        EXPECT_EQ(evaluation.result, TrustResult::Invalid);
        EXPECT_TRUE(evaluation.chain.empty());
    }
}

TEST_F(KeyStoreTest, RevokedCodeHasItsFixedValue) {
    EXPECT_EQ(static_cast<uint32_t>(Platform::kStatusCertRevoked), 0x8001210Cu);
}

// ---- CRL cache ----

std::string Time14(time_t time) {
    tm utc{};
    gmtime_r(&time, &utc);
    char text[16];
    strftime(text, sizeof text, "%Y%m%d%H%M%S", &utc);
    return text;
}

time_t ToTime(const ASN1_TIME* time) {
    tm utc{};
    ASN1_TIME_to_tm(time, &utc);
    return timegm(&utc);
}

struct CrlWindow {
    time_t thisUpdate;
    time_t nextUpdate;
};

CrlWindow WindowOf(const Bytes& der) {
    const unsigned char* p = der.data();
    OpenSsl::X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
    if (!crl) return {0, 0};
    return {ToTime(X509_CRL_get0_lastUpdate(crl.get())),
            ToTime(X509_CRL_get0_nextUpdate(crl.get()))};
}

// The DER subject name of a certificate of the authority: the issuer name of its CRLs.
Bytes SubjectName(const std::string& certificate) {
    qtest::X509Ptr parsed = qtest::ParseDer(Pki(certificate));
    unsigned char* der = nullptr;
    const int length = i2d_X509_NAME(X509_get_subject_name(parsed.get()), &der);
    Bytes name(der, der + length);
    OPENSSL_free(der);
    return name;
}

size_t FilesIn(const fs::path& folder) {
    if (!fs::exists(folder)) return 0;
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(KeyStoreTest, CachedCrlIsFoundByIssuerAndTime) {
    auto store = Store();
    ASSERT_EQ(store.CacheCrl(Pki("intermediate.crl"), Pki("intermediate.der")),
              Platform::kStatusSuccess);
    Bytes crl;
    EXPECT_EQ(store.FindCachedCrl(SubjectName("intermediate.der"), Time14(time(nullptr)), crl),
              Platform::kStatusSuccess);
    EXPECT_EQ(crl, Pki("intermediate.crl"));

    // Not for another issuer.
    crl = {1};
    EXPECT_EQ(store.FindCachedCrl(SubjectName("root.der"), Time14(time(nullptr)), crl),
              Platform::kStatusItemNotFound);
    EXPECT_TRUE(crl.empty());
}

TEST_F(KeyStoreTest, CrlLookupHonoursTheTimeWindowStrictly) {
    Put("crls", "intermediate.crl");
    auto store = Store();
    const CrlWindow window = WindowOf(Pki("intermediate.crl"));
    ASSERT_LT(window.thisUpdate, window.nextUpdate);
    const std::pair<time_t, bool> cases[] = {
        {window.thisUpdate - 1, false}, {window.thisUpdate, false}, {window.thisUpdate + 1, true},
        {window.nextUpdate - 1, true},  {window.nextUpdate, false}, {window.nextUpdate + 1, false},
    };
    const Bytes issuer = SubjectName("intermediate.der");
    for (const auto& c : cases) {
        SCOPED_TRACE(Time14(c.first));
        Bytes crl;
        EXPECT_EQ(store.FindCachedCrl(issuer, Time14(c.first), crl),
                  c.second ? Platform::kStatusSuccess : Platform::kStatusItemNotFound);
        EXPECT_EQ(crl.empty(), !c.second);
    }
}

TEST_F(KeyStoreTest, CrlLookupPicksTheCrlCurrentAtThatTime) {
    Put("crls", "intermediate.crl", "b.crl");
    Put("crls", "intermediate-stale.crl", "a.crl");
    auto store = Store();
    const Bytes issuer = SubjectName("intermediate.der");
    Bytes crl;
    EXPECT_EQ(store.FindCachedCrl(issuer, Time14(time(nullptr)), crl), Platform::kStatusSuccess);
    EXPECT_EQ(crl, Pki("intermediate.crl"));
    EXPECT_EQ(store.FindCachedCrl(issuer, "20210601120000", crl), Platform::kStatusSuccess);
    EXPECT_EQ(crl, Pki("intermediate-stale.crl"));
    EXPECT_EQ(store.FindCachedCrl(issuer, "20230101000000", crl), Platform::kStatusItemNotFound);
}

TEST_F(KeyStoreTest, CrlLookupRefusesUnreadableNamesAndTimes) {
    Put("crls", "intermediate.crl");
    auto store = Store();
    const Bytes issuer = SubjectName("intermediate.der");
    const char* badTimes[] = {"",
                              "2024",
                              "20240101000000Z",
                              "2024010100000a",
                              "20241301000000",
                              "20240132000000",
                              "202401010000000"};
    for (const char* time : badTimes) {
        SCOPED_TRACE(time);
        Bytes crl{1};
        EXPECT_EQ(store.FindCachedCrl(issuer, time, crl), Platform::kStatusInvalidInput);
        EXPECT_TRUE(crl.empty());
    }
    const Bytes badNames[] = {Bytes(), ToBytes("junk"), Bytes(issuer.begin(), issuer.end() - 1)};
    for (const Bytes& name : badNames) {
        Bytes crl;
        EXPECT_EQ(store.FindCachedCrl(name, Time14(time(nullptr)), crl),
                  Platform::kStatusInvalidInput);
    }
}

TEST_F(KeyStoreTest, CachesOnlyACrlSignedByTheGivenIssuer) {
    struct Case {
        const char* what;
        const char* crl;
        const char* signer;
        KeyStoreStatus expected;
    };
    const Case cases[] = {
        {"another CA as signer", "intermediate.crl", "root.der", Platform::kStatusCrlNotBySigner},
        {"same name, other key", "intermediate.crl", "impostor-intermediate.der",
         Platform::kStatusCrlNotBySigner},
        {"signed by another key", "intermediate-forged.crl", "intermediate.der",
         Platform::kStatusCrlNotBySigner},
        {"end entity as signer", "intermediate.crl", "signer.der", Platform::kStatusCrlNotBySigner},
        {"PEM instead of DER", "intermediate.crl.pem", "intermediate.der",
         Platform::kStatusInvalidInput},
        {"certificate instead of CRL", "signer.der", "intermediate.der",
         Platform::kStatusInvalidInput},
        {"CRL as signer", "intermediate.crl", "intermediate.crl", Platform::kStatusInvalidInput},
    };
    auto store = Store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store.CacheCrl(Pki(c.crl), Pki(c.signer)), c.expected);
        EXPECT_EQ(FilesIn(Dir() / "crls"), 0u);
    }
    Bytes damaged = Pki("intermediate.crl");
    damaged[damaged.size() - 10] ^= 0x01;  // inside the signature
    EXPECT_EQ(store.CacheCrl(damaged, Pki("intermediate.der")), Platform::kStatusCrlNotBySigner);
    EXPECT_EQ(store.CacheCrl(Pki("root.crl"), Pki("root.der")), Platform::kStatusSuccess);
    EXPECT_EQ(FilesIn(Dir() / "crls"), 1u);
}

TEST_F(KeyStoreTest, CachingCreatesPrivateFoldersAndKeepsOneCopy) {
    auto store = Store();
    ASSERT_FALSE(fs::exists(Dir()));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(store.CacheCrl(Pki("intermediate.crl"), Pki("intermediate.der")),
                  Platform::kStatusSuccess);
    }
    EXPECT_EQ(FilesIn(Dir() / "crls"), 1u);
    EXPECT_EQ(fs::status(Dir() / "crls").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(Dir()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(KeyStoreTest, CachingWithoutAFolderFails) {
    Platform::FileKeyStore store("", "");
    EXPECT_EQ(store.CacheCrl(Pki("intermediate.crl"), Pki("intermediate.der")),
              Platform::kStatusIoFailure);
}

TEST_F(KeyStoreTest, ACachedCrlTakesPartInLaterEvaluations) {
    Put("root", "root.crt");
    Put("other", "intermediate.crt");
    auto store = Store();
    TrustEvaluation before;
    ASSERT_EQ(store.EvaluateTrust(Pki("revoked.der"), before), Platform::kStatusSuccess);
    EXPECT_EQ(before.result, TrustResult::Proceed);

    ASSERT_EQ(store.CacheCrl(Pki("intermediate.crl"), Pki("intermediate.der")),
              Platform::kStatusSuccess);
    TrustEvaluation after;
    ASSERT_EQ(store.EvaluateTrust(Pki("revoked.der"), after), Platform::kStatusSuccess);
    EXPECT_EQ(after.result, TrustResult::FatalTrustFailure);
    ASSERT_FALSE(after.chain.empty());
    EXPECT_EQ(after.chain.front().statusCodes, Codes{Platform::kStatusCertRevoked});
}

}  // namespace
