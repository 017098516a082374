/*
 * Exercises the key-store-backed certificate store: which certificates each store kind enumerates
 * and in what order, how long returned certificates live, and how each Find method and
 * FindByCertInfo pick the first certificate that both matches and passes the store's policies.
 * Every store test opens a CertStoreMac on the same key store filled in SetUp, may set policy
 * fields (subsetMatch, requireTimeValid, requiredUsage, requirePrivateKey, trusted issuers) and
 * then searches. A search that runs to the end of an enumeration logs a "Next: Line #" entry, and
 * the FindByCertInfo cases count these entries to tell how many searches ran without success. The
 * last suites check SetCAs splitting and CertInfo::Adopt on their own, with no key store.
 */
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CertFixture.h"
#include "crypto/CertStore.h"
#include "crypto/PublicKey.h"
#include "crypto/mac/CertStoreMac.h"
#include "crypto/mac/PublicKeyFactoryMac.h"

namespace {

using Crypto::Certificate;
using Crypto::CertInfo;
using Crypto::CertStore;
using Crypto::CertStoreMac;
using Crypto::KeyUsage;
using qtest::Bytes;

// Printed DN of the intermediate, which is the issuer DN of the signer, recipient, second-user and
// DSA certificates; the issuer searches pass it exactly as IssuerDN prints it.
const char kIntermediateDN[] = "CN=Quorvex Test Intermediate,O=Quorvex Test,C=SI";

// personal/: dsa, expired, recipient, signer, user2 (in this order); other/: acme, ziga,
// multi, intermediate; root/: root.
class CertStoreTest : public qtest::CertTest {
protected:
    void SetUp() override {
        CertTest::SetUp();
        // The Put order here differs from the enumeration order the tests expect, so the expected
        // lists follow the key store's own order, not insertion order; the personal entries are
        // the ones that come back with a private key.
        for (const char* name : {"signer", "recipient", "user2", "expired", "dsa"}) {
            Put("personal", std::string(name) + ".pem");
        }
        for (const char* name : {"acme", "ziga", "multi", "intermediate"}) {
            Put("other", std::string(name) + ".der");
        }
        Put("root", "root.der");
    }

    // Each call makes a fresh store on the shared key store, and Open is expected to succeed for
    // every type passed, including the undefined one used below.
    std::unique_ptr<CertStoreMac> Open(CertStore::Type type) {
        auto store = std::make_unique<CertStoreMac>(Shared());
        EXPECT_TRUE(store->Open(type));
        return store;
    }

    // Gathers display names in the order Begin and Next hand them out, stopping at the first null.
    static std::vector<std::string> Subjects(CertStore& store) {
        std::vector<std::string> subjects;
        for (Certificate* c = store.Begin(); c; c = store.Next()) subjects.push_back(c->Subject());
        return subjects;
    }
};

TEST_F(CertStoreTest, EnumeratesEachKindInKeyStoreOrder) {
    auto personal = Open(CertStore::Personal);
    EXPECT_EQ(Subjects(*personal), (std::vector<std::string>{
                                       "Quorvex DSA Signer", "Quorvex Expired", "Quorvex Recipient",
                                       "Quorvex Signer", "Quorvex Second User"}));
    for (Certificate* c = personal->Begin(); c; c = personal->Next()) {
        EXPECT_TRUE(c->HasPrivateKey()) << c->Subject();
    }

    auto other = Open(CertStore::Other);
    // Other lists the personal certificates first and then the other/ entries, so one search over
    // Other covers both groups.
    EXPECT_EQ(Subjects(*other), (std::vector<std::string>{
                                    "Quorvex DSA Signer", "Quorvex Expired", "Quorvex Recipient",
                                    "Quorvex Signer", "Quorvex Second User", "Acme Signer",
                                    "Quorvex Test Intermediate", "Multi Value", "Žiga Čuk"}));
    // Begin() here is the DSA signer, a personal entry, so even a certificate whose identity sits
    // in the key store comes back without its key.
    EXPECT_FALSE(other->Begin()->HasPrivateKey()) << "Other hands out certificates only";

    EXPECT_EQ(Subjects(*Open(CertStore::Root)), std::vector<std::string>{"Quorvex Test Root CA"});
    // An undefined type still opens but yields no certificates.
    EXPECT_TRUE(Subjects(*Open(static_cast<CertStore::Type>(7))).empty());
}

TEST_F(CertStoreTest, CertificatesLiveAsLongAsTheStore) {
    auto store = Open(CertStore::Personal);
    Certificate* first = store->FindBySubject("Quorvex Signer");
    ASSERT_NE(first, nullptr);
    Certificate* second = store->FindBySubject("Quorvex Signer");
    // Each find builds a new Certificate, yet the earlier pointer stays usable, so the store holds
    // every certificate it handed out for its own lifetime.
    EXPECT_NE(first, second) << "every visit is a new object";
    EXPECT_EQ(first->Subject(), "Quorvex Signer");  // still usable
}

TEST_F(CertStoreTest, EndOfEnumerationIsLogged) {
    auto store = Open(CertStore::Root);
    // Cleared after Open so that only the search's own log lines remain.
    ClearLog();
    EXPECT_EQ(store->FindBySubject("nobody"), nullptr);
    // A search that finds nothing walks the enumeration to its end, which writes this marker.
    EXPECT_NE(Log().find("Next: Line #"), std::string::npos) << Log();
}

struct SearchCase {
    const char* name;
    CertStore::Type type;
    // Runs on the opened store before the search to set its policies; NoConfig keeps the defaults.
    std::function<void(CertStore&)> configure;
    std::function<Certificate*(CertStore&)> search;
    std::string found;  // subject display name; empty: nothing found
};

class CertStoreSearchTest : public CertStoreTest,
                            public ::testing::WithParamInterface<SearchCase> {};

TEST_P(CertStoreSearchTest, FindsFirstAcceptedMatch) {
    const SearchCase& c = GetParam();
    auto store = Open(c.type);
    if (c.configure) c.configure(*store);
    // The result is the first certificate in enumeration order that matches and passes every
    // policy: FindByIssuer(kIntermediateDN) gives the DSA signer, first in Personal order, but
    // with KeyEncipherment required the DSA signer lacks that usage, the expired one fails the
    // default time check, and the recipient is the first left.
    Certificate* found = c.search(*store);
    EXPECT_EQ(found ? found->Subject() : std::string(), c.found);
}

void NoConfig(CertStore&) {}

INSTANTIATE_TEST_SUITE_P(
    Searches, CertStoreSearchTest,
    ::testing::Values(
        // Names without DN characters compare with the display name, byte for byte.
        SearchCase{"DisplayName", CertStore::Personal, NoConfig,
                   [](CertStore& s) { return s.FindBySubject("Quorvex Signer"); },
                   "Quorvex Signer"},
        SearchCase{"DisplayNameCaseCounts", CertStore::Personal, NoConfig,
                   [](CertStore& s) { return s.FindBySubject("quorvex signer"); }, ""},
        SearchCase{
            "DNAnyOrderAndNameCase", CertStore::Personal, NoConfig,
            [](CertStore& s) { return s.FindBySubject("c=SI;o=Quorvex Test;cn=Quorvex Signer"); },
            "Quorvex Signer"},
        SearchCase{"DNMissingComponentExact", CertStore::Personal, NoConfig,
                   [](CertStore& s) { return s.FindBySubject("CN=Quorvex Signer,O=Quorvex Test"); },
                   ""},
        SearchCase{"DNMissingComponentSubset", CertStore::Personal,
                   [](CertStore& s) { s.subsetMatch = true; },
                   [](CertStore& s) { return s.FindBySubject("CN=Quorvex Signer,O=Quorvex Test"); },
                   "Quorvex Signer"},
        SearchCase{
            "PrintedDNWithEscapedComma", CertStore::Other, NoConfig,
            [](CertStore& s) { return s.FindBySubject("CN=Acme Signer,O=Acme\\, Inc.,C=SI"); },
            "Acme Signer"},
        SearchCase{"NonAsciiDisplayName", CertStore::Other, NoConfig,
                   [](CertStore& s) { return s.FindBySubject("Žiga Čuk"); }, "Žiga Čuk"},
        SearchCase{"NonAsciiLettersInDNDoNotMatch", CertStore::Other, NoConfig,
                   [](CertStore& s) { return s.FindBySubject("CN=Žiga Čuk,O=Quorvex Test,C=SI"); },
                   ""},
        SearchCase{"NonAsciiEscapedInDN", CertStore::Other, NoConfig,
                   [](CertStore& s) {
                       // This is the exact form SubjectDN prints for this certificate, so it
                       // matches where the same name with raw letters in the case above does not.
                       return s.FindBySubject("CN=\\C5\\BDiga \\C4\\8Cuk,O=Quorvex Test,C=SI");
                   },
                   "Žiga Čuk"},
        SearchCase{"MultiValuedRDN", CertStore::Other, NoConfig,
                   [](CertStore& s) {
                       // UID is given as its own component although the certificate holds it in
                       // one RDN together with CN, and the search still matches.
                       return s.FindBySubject("UID=42,CN=Multi Value,O=Quorvex Test,C=SI");
                   },
                   "Multi Value"},
        // Expired certificates are never found while time validity is required.
        SearchCase{"ExpiredSkipped", CertStore::Personal, NoConfig,
                   [](CertStore& s) { return s.FindBySubject("Quorvex Expired"); }, ""},
        SearchCase{"ExpiredWithoutTimePolicy", CertStore::Personal,
                   [](CertStore& s) { s.requireTimeValid = false; },
                   [](CertStore& s) { return s.FindBySubject("Quorvex Expired"); },
                   "Quorvex Expired"},
        SearchCase{"FirstOfIssuer", CertStore::Personal, NoConfig,
                   [](CertStore& s) { return s.FindByIssuer(kIntermediateDN); },
                   "Quorvex DSA Signer"},
        SearchCase{"FirstOfIssuerWithKeyUsage", CertStore::Personal,
                   [](CertStore& s) { s.requiredUsage = KeyUsage::KeyEncipherment; },
                   [](CertStore& s) { return s.FindByIssuer(kIntermediateDN); },
                   "Quorvex Recipient"},
        // Without a key usage extension the set is {Any}: a required usage is missing.
        SearchCase{"NoKeyUsageExtensionRejected", CertStore::Personal,
                   [](CertStore& s) { s.requiredUsage = KeyUsage::DigitalSignature; },
                   [](CertStore& s) { return s.FindBySubject("Quorvex Second User"); }, ""},
        SearchCase{"PrivateKeyRequiredInOther", CertStore::Other,
                   [](CertStore& s) { s.requirePrivateKey = true; },
                   [](CertStore& s) { return s.FindBySubject("Quorvex Signer"); }, ""},
        SearchCase{"PrivateKeyRequiredInPersonal", CertStore::Personal,
                   [](CertStore& s) { s.requirePrivateKey = true; },
                   [](CertStore& s) { return s.FindBySubject("Quorvex Signer"); },
                   "Quorvex Signer"},
        SearchCase{"TrustedIssuerListed", CertStore::Personal,
                   [](CertStore& s) { s.SetCAs("Other CA;Quorvex Test"); },
                   [](CertStore& s) { return s.FindBySubject("Quorvex Signer"); },
                   "Quorvex Signer"},
        SearchCase{"TrustedIssuerNotListed", CertStore::Personal,
                   [](CertStore& s) { s.SetCAs("Other CA"); },
                   [](CertStore& s) { return s.FindBySubject("Quorvex Signer"); }, ""},
        SearchCase{"IssuerAndSerial", CertStore::Personal, NoConfig,
                   [](CertStore& s) {
                       // Lower-case attribute names in another order still match the issuer; the
                       // serial is the recipient's, printed as "20 01".
                       return s.FindByIssuerSerial(
                           "o=Quorvex Test,cn=Quorvex Test Intermediate,c=SI", BigInteger(0x2001));
                   },
                   "Quorvex Recipient"},
        SearchCase{"SerialOfAnotherIssuer", CertStore::Personal, NoConfig,
                   [](CertStore& s) {
                       // The same serial under another issuer finds nothing: issuer and serial
                       // must match on the same certificate.
                       return s.FindByIssuerSerial("CN=Quorvex Test Root CA,O=Quorvex Test,C=SI",
                                                   BigInteger(0x2001));
                   },
                   ""},
        SearchCase{
            "NegativeSerialDiffers", CertStore::Personal, NoConfig,
            [](CertStore& s) { return s.FindByIssuerSerial(kIntermediateDN, BigInteger(-0x2001)); },
            ""},
        SearchCase{
            "SubjectAndIssuer", CertStore::Personal, NoConfig,
            [](CertStore& s) { return s.FindBySubjectIssuer("Quorvex Signer", "Quorvex Test"); },
            "Quorvex Signer"},
        SearchCase{
            "Thumbprint", CertStore::Personal, NoConfig,
            [](CertStore& s) { return s.FindByHash(qtest::Sha1(qtest::Pki("recipient.der"))); },
            "Quorvex Recipient"},
        SearchCase{"ThumbprintPrefixIsNoMatch", CertStore::Personal, NoConfig,
                   [](CertStore& s) {
                       Bytes prefix = qtest::Sha1(qtest::Pki("recipient.der"));
                       // Dropping the last byte leaves 19 of the 20 thumbprint bytes, and a
                       // shorter hash is no match.
                       prefix.pop_back();
                       return s.FindByHash(prefix);
                   },
                   ""}),
    qtest::CaseName<SearchCase>);

TEST_F(CertStoreTest, FindsBySubjectKeyIdAndPublicKey) {
    auto other = Open(CertStore::Other);
    const qtest::X509Ptr signer = qtest::ParseDer(qtest::Pki("signer.der"));
    const ASN1_OCTET_STRING* aki = X509_get0_authority_key_id(signer.get());
    ASSERT_NE(aki, nullptr);
    // The signer's authority key id names its issuer, and FindBySKI over Other finds the
    // certificate whose subject key id equals it.
    Certificate* issuer = other->FindBySKI(Bytes(aki->data, aki->data + aki->length));
    ASSERT_NE(issuer, nullptr);
    EXPECT_EQ(issuer->Subject(), "Quorvex Test Intermediate");

    Crypto::PublicKeyFactoryMac factory;
    auto recipient = FromDer("recipient");
    // The key is made from the recipient's DER through the factory, so the match rests on key
    // material and not on the object the store holds.
    const std::unique_ptr<Crypto::PublicKey> key(factory.CreatePublicKey(recipient.get()));
    Certificate* found = other->FindByPublicKey(key.get(), &factory);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Subject(), "Quorvex Recipient");
    // Both a null key and a null factory give nullptr.
    EXPECT_EQ(other->FindByPublicKey(nullptr, &factory), nullptr);
    EXPECT_EQ(other->FindByPublicKey(key.get(), nullptr), nullptr);
}

struct CertInfoCase {
    const char* name;
    CertInfo info;
    std::string found;
    size_t enumerations;  // searches the store ran
};

class FindByCertInfoTest : public CertStoreTest,
                           public ::testing::WithParamInterface<CertInfoCase> {};

TEST_P(FindByCertInfoTest, TriesCriteriaInOrder) {
    auto store = Open(CertStore::Personal);
    CertInfo info = GetParam().info;
    ClearLog();
    Certificate* found = store->FindByCertInfo(&info);
    EXPECT_EQ(found ? found->Subject() : std::string(), GetParam().found);
    // Every enumeration that reaches the end logs it once.
    const std::string log = Log();
    // Counts every end-of-enumeration marker; a search that finds a certificate stops before the
    // end and logs none, so the count is the number of searches that ran without success.
    size_t ends = 0;
    for (size_t at = log.find("Next: Line #"); at != std::string::npos;
         at = log.find("Next: Line #", at + 1)) {
        ++ends;
    }
    EXPECT_EQ(ends, GetParam().enumerations) << log;
}

// A serial of 0 leaves serialNumber at its default BigInteger, so the case gives no serial
// criterion.
CertInfo Info(const std::string& subject, const std::string& issuer, unsigned serial,
              const Bytes& thumbprint) {
    CertInfo info;
    info.subject = subject;
    info.issuer = issuer;
    if (serial) info.serialNumber = BigInteger(serial);
    info.thumbprint = thumbprint;
    return info;
}

// Twenty bytes, the length of a SHA-1 thumbprint, which the cases expect to match no certificate
// in the store.
const Bytes kNoSuchThumbprint(20, 0xAB);

// Traced: UnknownThumbprintThenIssuerSerial runs the thumbprint search to its end (one marker),
// then issuer and serial find the recipient early, giving 1; NothingMatches runs five searches to
// their ends; Empty runs none and finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Criteria, FindByCertInfoTest,
    ::testing::Values(
        CertInfoCase{"ThumbprintOnly", Info("", "", 0, qtest::Sha1(qtest::Pki("signer.der"))),
                     "Quorvex Signer", 0},
        // An unknown thumbprint alone gives no name search.
        CertInfoCase{"UnknownThumbprintOnly", Info("", "", 0, kNoSuchThumbprint), "", 1},
        CertInfoCase{"UnknownThumbprintThenIssuerSerial",
                     Info("", kIntermediateDN, 0x2001, kNoSuchThumbprint), "Quorvex Recipient", 1},
        CertInfoCase{"WrongSerialThenSubjectIssuer",
                     Info("Quorvex Signer", kIntermediateDN, 0x9999, {}), "Quorvex Signer", 1},
        CertInfoCase{"SubjectOnly", Info("Quorvex Second User", "", 0, {}), "Quorvex Second User",
                     0},
        CertInfoCase{"IssuerOnly", Info("", kIntermediateDN, 0, {}), "Quorvex DSA Signer", 0},
        CertInfoCase{"NothingMatches", Info("Nobody", "Nobody CA", 0x1, kNoSuchThumbprint), "", 5},
        CertInfoCase{"Empty", Info("", "", 0, {}), "", 0}),
    qtest::CaseName<CertInfoCase>);

TEST_F(CertStoreTest, NullCriteriaFindNothing) {
    auto store = Open(CertStore::Personal);
    EXPECT_EQ(store->FindByCertInfo(nullptr), nullptr);
    // A null certificate fails the policy check rather than passing it.
    EXPECT_FALSE(store->CheckAllPolicies(nullptr, 0));
}

struct SetCAsCase {
    const char* name;
    std::string list;
    std::set<std::string> expected;
};

class SetCAsTest : public ::testing::TestWithParam<SetCAsCase> {};

// A store with no certificates, enough to call SetCAs without a key store.
class PlainStore : public CertStore {
public:
    bool Open(Type) override { return true; }
    Certificate* Begin() override { return nullptr; }
    Certificate* Next() override { return nullptr; }
};

TEST_P(SetCAsTest, SplitsAtSemicolons) {
    PlainStore store;
    // The leftover entry must vanish: SetCAs replaces the set rather than adding to it.
    store.trustedIssuers = {"left over"};
    store.SetCAs(GetParam().list);
    EXPECT_EQ(store.trustedIssuers, GetParam().expected);
}

// Empty pieces and a trailing separator add nothing, and spaces around a name are kept as part of
// it.
INSTANTIATE_TEST_SUITE_P(Lists, SetCAsTest,
                         ::testing::Values(SetCAsCase{"EmptyPiecesDropped", "A;;B", {"A", "B"}},
                                           SetCAsCase{"EmptyText", "", {}},
                                           SetCAsCase{"OnlySeparators", ";;", {}},
                                           SetCAsCase{"NotTrimmed", " A ;B;", {" A ", "B"}}),
                         qtest::CaseName<SetCAsCase>);

// Criteria from a page's certificate record.
class Record : public Crypto::CertInfoInterface {
public:
    // Each getter returns its field unchanged, so Adopt sees exactly what a case sets.
    std::string subject, issuer, serial, hash, hash64;
    std::string Subject() override { return subject; }
    std::string Issuer() override { return issuer; }
    std::string Serial() override { return serial; }
    std::string Hash() override { return hash; }
    std::string Hash64() override { return hash64; }
};

struct AdoptCase {
    const char* name;
    std::string hash;
    std::string hash64;
    std::string serial;
    Bytes thumbprint;
    // Expected serial; 0 stands for the default BigInteger.
    unsigned serialValue;
};

class AdoptTest : public ::testing::TestWithParam<AdoptCase> {};

TEST_P(AdoptTest, ReplacesEveryField) {
    const AdoptCase& c = GetParam();
    Record record;
    record.subject = "S";
    record.issuer = "I";
    record.serial = c.serial;
    record.hash = c.hash;
    record.hash64 = c.hash64;
    CertInfo info = Info("old", "old", 77, Bytes{9});
    // Adopt overwrites every field, so the old thumbprint and serial are replaced even where the
    // record gives empty text.
    info.Adopt(&record);
    EXPECT_EQ(info.subject, "S");
    EXPECT_EQ(info.issuer, "I");
    EXPECT_EQ(info.thumbprint, c.thumbprint);
    EXPECT_EQ(info.serialNumber, c.serialValue ? BigInteger(c.serialValue) : BigInteger());
}

// A hex hash that parses wins over hash64; "0x" does not parse, so the base64 value is used
// instead; serial text "20 01" becomes 0x2001, and empty serial text gives the default BigInteger.
INSTANTIATE_TEST_SUITE_P(
    Records, AdoptTest,
    ::testing::Values(AdoptCase{"HexWins", "01 02", "AwQ=", "20 01", Bytes{1, 2}, 0x2001},
                      AdoptCase{"Base64WhenNoHex", "", "AwQ=", "", Bytes{3, 4}, 0},
                      AdoptCase{"Base64WhenHexInvalid", "0x", "AwQ=", "", Bytes{3, 4}, 0},
                      AdoptCase{"NothingGiven", "", "", "", Bytes{}, 0}),
    qtest::CaseName<AdoptCase>);

TEST(CertInfoTest, AdoptNullKeepsFields) {
    CertInfo info = Info("S", "I", 5, Bytes{1});
    // A null record leaves all fields as they were.
    info.Adopt(nullptr);
    EXPECT_EQ(info.subject, "S");
    EXPECT_EQ(info.thumbprint, Bytes{1});
}

}  // namespace
