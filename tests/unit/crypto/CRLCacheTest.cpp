/*
 * Exercises the static helpers of the certificate revocation list cache. NormaliseTime turns
 * UTCTime or GeneralizedTime text into a fourteen-digit query time, and TimeAtNowPlus writes an
 * offset from a given moment in one of three formats. Lookup finds the CRL of an issuer that is
 * current at a chosen time, in a key store assembled by the certificate fixture. IsRevoked is
 * checked against a list that names a certificate and against one that names none.
 */
#include <gtest/gtest.h>

#include <string>

#include "CertFixture.h"
#include "crypto/mac/CRLCache.h"
#include "support/OpenSslHandles.h"

namespace {

using Crypto::CRLCache;

struct TimeCase {
    const char* name;
    std::string in;
    bool ok;
    std::string out;
};

class NormaliseTimeTest : public ::testing::TestWithParam<TimeCase> {};

// out starts with text, so the cases show that a refused input clears it instead of leaving old
// text behind.
TEST_P(NormaliseTimeTest, GivesQueryTime) {
    std::string out = "left over";
    EXPECT_EQ(CRLCache::NormaliseTime(GetParam().in, out), GetParam().ok);
    EXPECT_EQ(out, GetParam().out);
}

// Two-digit years 00 to 49 become 20xx and 70 to 99 become 19xx, while 50 to 69 are refused. The
// trailing Z is dropped, and a text already in query form passes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, NormaliseTimeTest,
    ::testing::Values(TimeCase{"UtcTime49", "491231235959Z", true, "20491231235959"},
                      TimeCase{"UtcTime00", "000101000000Z", true, "20000101000000"},
                      TimeCase{"UtcTime70", "700101000000Z", true, "19700101000000"},
                      TimeCase{"UtcTime99", "991231235959Z", true, "19991231235959"},
                      TimeCase{"UtcTime50Refused", "500101000000Z", false, ""},
                      TimeCase{"UtcTime69Refused", "691231235959Z", false, ""},
                      TimeCase{"GeneralizedTime", "20240229120000Z", true, "20240229120000"},
                      TimeCase{"QueryTimeKept", "20240229120000", true, "20240229120000"},
                      TimeCase{"TooShort", "2024", false, ""}, TimeCase{"Empty", "", false, ""}),
    qtest::CaseName<TimeCase>);

TEST(TimeAtNowPlusTest, WritesEachFormat) {
    const time_t t = 1709208000;  // 2024-02-29 12:00:00 UTC
    std::string out;
    ASSERT_TRUE(CRLCache::TimeAtNowPlus(0, CRLCache::UtcTime, out, t));
    EXPECT_EQ(out, "240229120000Z");
    ASSERT_TRUE(CRLCache::TimeAtNowPlus(61, CRLCache::GeneralizedTime, out, t));
    EXPECT_EQ(out, "20240229120101Z");
    ASSERT_TRUE(CRLCache::TimeAtNowPlus(-86400, CRLCache::QueryTime, out, t));
    EXPECT_EQ(out, "20240228120000");
    // 3 is none of the three formats, so the call fails and leaves out empty.
    EXPECT_FALSE(CRLCache::TimeAtNowPlus(0, 3, out, t));
    EXPECT_EQ(out, "");
}

using CRLCacheLookupTest = qtest::CertTest;

TEST_F(CRLCacheLookupTest, FindsCurrentCrlOfIssuer) {
    Put("crls", "intermediate.crl");
    Put("crls", "intermediate-stale.crl");
    const auto store = Shared();
    auto intermediate = FromDer("intermediate");
    const X509_NAME* subject = X509_get_subject_name(intermediate->GetX509());
    unsigned char* der = nullptr;
    // The issuer is identified by the DER of the intermediate's subject name. i2d_X509_NAME
    // allocates der when it starts as null, hence the OPENSSL_free once the bytes are copied.
    const int length = i2d_X509_NAME(subject, &der);
    const qtest::Bytes name(der, der + length);
    OPENSSL_free(der);

    qtest::Bytes crl;
    // A null time asks for the CRL that is current now.
    EXPECT_EQ(CRLCache::Lookup(*store, name, nullptr, crl), Platform::kStatusSuccess);
    EXPECT_EQ(crl, qtest::Pki("intermediate.crl"));
    // In 2021 only the stale CRL was current.
    EXPECT_EQ(CRLCache::Lookup(*store, name, "210601000000Z", crl), Platform::kStatusSuccess);
    EXPECT_EQ(crl, qtest::Pki("intermediate-stale.crl"));
    // A two-digit year of 55 lies in the range NormaliseTime refuses; the lookup answers invalid
    // input and empties crl.
    EXPECT_EQ(CRLCache::Lookup(*store, name, "550601000000Z", crl), Platform::kStatusInvalidInput);
    EXPECT_TRUE(crl.empty());
}

TEST_F(CRLCacheLookupTest, IsRevokedReadsTheList) {
    const qtest::Bytes crlBytes = qtest::Pki("intermediate.crl");
    const unsigned char* p = crlBytes.data();
    OpenSsl::X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(crlBytes.size())));
    ASSERT_NE(crl, nullptr);
    EXPECT_TRUE(FromDer("revoked")->IsRevoked(crl.get()));
    EXPECT_FALSE(FromDer("signer")->IsRevoked(crl.get()));

    // root.crl revokes nothing, and a null CRL also reports a certificate as not revoked.
    const qtest::Bytes emptyBytes = qtest::Pki("root.crl");
    p = emptyBytes.data();
    OpenSsl::X509CrlPtr empty(d2i_X509_CRL(nullptr, &p, static_cast<long>(emptyBytes.size())));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(FromDer("intermediate")->IsRevoked(empty.get()));
    EXPECT_FALSE(FromDer("revoked")->IsRevoked(nullptr));
}

}  // namespace
