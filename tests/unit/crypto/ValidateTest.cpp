// Validation: time, trust through the key store, revocation from the CRL cache and from a
// fetched CRL.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CertFixture.h"
#include "crypto/CRLSource.h"
#include "crypto/mac/CertificateMac.h"

namespace {

using Crypto::CertificateMac;
using Crypto::CRLSource;
using qtest::Bytes;
namespace fs = std::filesystem;

struct ValidateCase {
    const char* name;
    std::string certificate;
    // File names placed into the fixture's root, other and crls folders before the certificate is
    // loaded.
    std::vector<std::string> roots;
    std::vector<std::string> others;
    std::vector<std::string> cachedCrls;
    bool checkRevocation;
    // Four characters. In these rows the first is time validity, the second the chain and the last
    // revocation: '1' means valid or not revoked, '0' invalid or revoked, 'X' unknown.
    std::string status;
};

class ValidateTest : public qtest::CertTest, public ::testing::WithParamInterface<ValidateCase> {};

TEST_P(ValidateTest, GivesStatus) {
    const ValidateCase& c = GetParam();
    for (const std::string& name : c.roots) Put("root", name);
    for (const std::string& name : c.others) Put("other", name);
    for (const std::string& name : c.cachedCrls) Put("crls", name);
    auto cert = FromDer(c.certificate);

    cert->Validate(c.checkRevocation);
    EXPECT_EQ(cert->Status(), c.status) << Log();
    std::string formatted;
    // FormatStatus must give the same text as Status.
    cert->FormatStatus(formatted);
    EXPECT_EQ(formatted, c.status);
    // Every row leaves Error at 1 once a parsed certificate has been validated; the unparsed one
    // below stays at 0.
    EXPECT_EQ(cert->Error(), 1);
}

const std::vector<std::string> kRoot{"root.der"};
const std::vector<std::string> kIntermediate{"intermediate.der"};
const std::vector<std::string> kNone{};

// A current cached CRL that lists the certificate marks it revoked even when revocation is not
// asked, and it also turns the chain to '0'. A CRL that does not list it gives '1' only when
// revocation is asked.
INSTANTIATE_TEST_SUITE_P(
    Chains, ValidateTest,
    ::testing::Values(
        ValidateCase{"Valid", "signer", kRoot, kIntermediate, kNone, false, "11XX"},
        // No cached CRL and no CRL source yet: revocation stays unknown.
        ValidateCase{"ValidRevocationUnknown", "signer", kRoot, kIntermediate, kNone, true, "11XX"},
        ValidateCase{"Expired", "expired", kRoot, kIntermediate, kNone, false, "00XX"},
        ValidateCase{"NotYetValid", "notyet", kRoot, kIntermediate, kNone, false, "00XX"},
        ValidateCase{"UntrustedRoot",
                     "signer",
                     kNone,
                     {"intermediate.der", "root.der"},
                     kNone,
                     false,
                     "10XX"},
        ValidateCase{"IssuerMissing", "signer", kRoot, kNone, kNone, false, "10XX"},
        ValidateCase{"RevokedByCachedCrl",
                     "revoked",
                     kRoot,
                     kIntermediate,
                     {"intermediate.crl"},
                     false,
                     "10X0"},
        // Asking for the revocation check keeps the revocation the evidence proved.
        ValidateCase{"RevokedByCachedCrlRevocationAsked",
                     "revoked",
                     kRoot,
                     kIntermediate,
                     {"intermediate.crl"},
                     true,
                     "10X0"},
        // A current cached CRL of the issuer that does not list the certificate.
        ValidateCase{"NotRevokedByCachedCrl",
                     "signer",
                     kRoot,
                     kIntermediate,
                     {"intermediate.crl"},
                     true,
                     "11X1"},
        ValidateCase{"CachedCrlRevocationNotAsked",
                     "signer",
                     kRoot,
                     kIntermediate,
                     {"intermediate.crl"},
                     false,
                     "11XX"},
        // A CRL past its NextUpdate is not current: neither trust nor lookup uses it.
        ValidateCase{"StaleCachedCrlUnused",
                     "revoked",
                     kRoot,
                     kIntermediate,
                     {"intermediate-stale.crl"},
                     true,
                     "11XX"}),
    qtest::CaseName<ValidateCase>);

TEST_F(ValidateTest, UnparsedCertificateStaysUnvalidated) {
    const Bytes junk = qtest::ToBytes("junk");
    CertificateMac cert(junk.data(), junk.size(), Shared());
    // Validation of unparsed bytes leaves every position at 'X'.
    cert.Validate(true);
    EXPECT_EQ(cert.Status(), "XXXX");
    EXPECT_EQ(cert.Error(), 0);
}

TEST_F(ValidateTest, ValidationStartsOver) {
    Put("root", "root.der");
    Put("other", "intermediate.der");
    auto cert = FromDer("signer");
    cert->Validate(false);
    ASSERT_EQ(cert->Status(), "11XX");
    // The second Validate recomputes everything: with the root file gone the chain fails, while
    // time stays valid and revocation unknown.
    fs::remove(Dir() / "root" / "root.der");
    cert->Validate(false);
    EXPECT_EQ(cert->Status(), "10XX");
    EXPECT_EQ(cert->ChainValidity(), Crypto::Invalid);
    EXPECT_EQ(cert->TimeValidity(), Crypto::Valid);
    EXPECT_EQ(cert->CRLValidity(), Crypto::Unknown);
}

// A CRL source that answers with fixed bytes and counts its calls.
class FixedSource : public CRLSource {
public:
    FixedSource(bool answers, Bytes crl) : answers_(answers), crl_(std::move(crl)) {}
    // Records the subject on each call and always copies its bytes to out, even when it reports
    // failure.
    bool Fetch(CertificateMac& certificate, const Crypto::CRLCheck&,
               std::vector<unsigned char>& out) override {
        ++calls;
        subjects.push_back(certificate.Subject());
        out = crl_;
        return answers_;
    }
    // Public so tests can read how often, and for which certificates, a fetch happened.
    int calls = 0;
    std::vector<std::string> subjects;

private:
    bool answers_;
    Bytes crl_;
};

struct FetchCase {
    const char* name;
    std::string certificate;
    bool answers;
    // The text expected after "CheckRevocationStatus: " in the log.
    std::string crlFile;  // empty: junk bytes
    std::string status;
    std::string logLine;
    // Whether the crls folder ends up holding anything after validation.
    bool cached;
};

class FetchedCrlTest : public qtest::CertTest, public ::testing::WithParamInterface<FetchCase> {
protected:
    // Removes the installed source before the base teardown, so it cannot reach later tests.
    void TearDown() override {
        CRLSource::Install(nullptr);
        CertTest::TearDown();
    }
};

TEST_P(FetchedCrlTest, DecidesRevocation) {
    const FetchCase& c = GetParam();
    Put("root", "root.der");
    Put("other", "intermediate.der");
    auto source = std::make_shared<FixedSource>(
        c.answers,
        c.crlFile.empty() ? qtest::ToBytes("<html>not found</html>") : qtest::Pki(c.crlFile));
    CRLSource::Install(source);
    auto cert = FromDer(c.certificate);

    cert->Validate(true);
    EXPECT_EQ(cert->Status(), c.status) << Log();
    // The matched log entry must end with a line feed, so a longer message does not count.
    EXPECT_NE(Log().find("CheckRevocationStatus: " + c.logLine + "\n"), std::string::npos) << Log();
    // Every row fetches exactly once, including the failing ones.
    EXPECT_EQ(source->calls, 1);
    EXPECT_EQ(fs::exists(Dir() / "crls") && !fs::is_empty(Dir() / "crls"), c.cached);
}

// A fetched CRL sets the last position to '1' or '0' but leaves the chain at '1', unlike a cached
// one. Only an accepted CRL is stored. A forged signature, a past NextUpdate, undecodable bytes or
// a failed download all leave 'X' and store nothing.
INSTANTIATE_TEST_SUITE_P(
    Answers, FetchedCrlTest,
    ::testing::Values(FetchCase{"NotListed", "signer", true, "intermediate.crl", "11X1",
                                "Certificate is NOT REVOKED.", true},
                      FetchCase{"Listed", "revoked", true, "intermediate.crl", "11X0",
                                "Certificate is REVOKED!", true},
                      FetchCase{"SignedByImpostor", "revoked", true, "intermediate-forged.crl",
                                "11XX", "CRL Signature is INVALID !", false},
                      FetchCase{"PastNextUpdate", "revoked", true, "intermediate-stale.crl", "11XX",
                                "CRL NextUpdate time is in the past ! - NOT OK!", false},
                      FetchCase{"NotACrl", "signer", true, "", "11XX", "CRL decoding failed!",
                                false},
                      FetchCase{"NothingFetched", "signer", false, "intermediate.crl", "11XX",
                                "CRL Download was NOT SUCCESSFULL !", false}),
    qtest::CaseName<FetchCase>);

// A signature check that ends in an error (-1: an unknown algorithm) is no valid signature.
TEST_F(FetchedCrlTest, SignatureCheckErrorIsNotAcceptance) {
    Put("root", "root.der");
    Put("other", "intermediate.der");
    // sha256WithRSAEncryption, in the signed part and outside, turned into an unknown OID.
    const Bytes oid{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
    Bytes crl = qtest::Pki("intermediate.crl");
    int replaced = 0;
    // Searching again from at+1 finds each occurrence once.
    for (auto at = std::search(crl.begin(), crl.end(), oid.begin(), oid.end()); at != crl.end();
         at = std::search(at + 1, crl.end(), oid.begin(), oid.end())) {
        // Index 10 is the last byte of the 11-byte encoding.
        at[10] = 0x7F;
        ++replaced;
    }
    // Exactly two occurrences: the algorithm inside the signed part and the one outside it.
    ASSERT_EQ(replaced, 2);
    auto source = std::make_shared<FixedSource>(true, crl);
    CRLSource::Install(source);

    auto cert = FromDer("revoked");
    cert->Validate(true);
    EXPECT_EQ(cert->Status(), "11XX");
    EXPECT_NE(Log().find("CheckRevocationStatus: CRL Signature is INVALID !\n"), std::string::npos)
        << Log();
}

// A fetched CRL is cached: the next validation finds it there and fetches nothing.
TEST_F(FetchedCrlTest, SecondValidationUsesCache) {
    Put("root", "root.der");
    Put("other", "intermediate.der");
    auto source = std::make_shared<FixedSource>(true, qtest::Pki("intermediate.crl"));
    CRLSource::Install(source);

    auto signer = FromDer("signer");
    signer->Validate(true);
    ASSERT_EQ(signer->Status(), "11X1");
    // One fetch, for the certificate being validated.
    EXPECT_EQ(source->subjects, std::vector<std::string>{"Quorvex Signer"});

    ClearLog();
    signer->Validate(true);
    EXPECT_EQ(signer->Status(), "11X1");
    EXPECT_NE(Log().find("CheckRevocationStatus: The CRL was found in cache!\n"),
              std::string::npos);
    // The second validation found the stored CRL, so the count is still 1.
    EXPECT_EQ(source->calls, 1);

    // The revoked certificate of the same issuer is now caught by the trust evaluation.
    auto revoked = FromDer("revoked");
    revoked->Validate(true);
    // The stored CRL now acts like the cached rows above: the chain turns to '0' and the
    // certificate is revoked, still without a fetch.
    EXPECT_EQ(revoked->Status(), "10X0");
    EXPECT_EQ(source->calls, 1);
}

// An issuer that is only a trust anchor is found in the Root store.
TEST_F(FetchedCrlTest, IssuerFoundAmongRoots) {
    Put("root", "root.der");
    auto source = std::make_shared<FixedSource>(true, qtest::Pki("root.crl"));
    CRLSource::Install(source);
    auto intermediate = FromDer("intermediate");
    // The intermediate's issuer exists only in the root folder and its CRL comes from root.crl.
    intermediate->Validate(true);
    EXPECT_EQ(intermediate->Status(), "11X1") << Log();
    // The log names the issuer with equal subject and issuer, i.e. a self-issued root.
    EXPECT_NE(
        Log().find("Issuer certificate found in SYSTEM keychain, SUBJECT = |CN=Quorvex Test "
                   "Root CA,O=Quorvex Test,C=SI|  ISSUER = |CN=Quorvex Test Root CA,O=Quorvex "
                   "Test,C=SI|"),
        std::string::npos)
        << Log();
}

TEST_F(FetchedCrlTest, UntrustedChainIsNotCheckedForRevocation) {
    Put("other", "intermediate.der");
    auto source = std::make_shared<FixedSource>(true, qtest::Pki("intermediate.crl"));
    CRLSource::Install(source);
    auto cert = FromDer("revoked");
    cert->Validate(true);
    EXPECT_EQ(cert->Status(), "10XX");
    // With no trusted root the chain fails with '0', and the source is never asked.
    EXPECT_EQ(source->calls, 0);
}

}  // namespace
