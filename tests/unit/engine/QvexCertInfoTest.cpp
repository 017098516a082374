/*
 * Tests how QvexCertInfo copies certificate and timestamp values into the fixed-size C structures
 * of a result, and how an entry is read back as search criteria. PopulateCertInfo fills one
 * _QUORVEX_CERT_INFO from a TestCertificate, cuts text to each field, zero-fills what is left and
 * sets status characters from the option flags. PopulateResult writes a certificate entry and a
 * timestamp entry at the same index of a _QUORVEX_RESULT and advances infoCount while it is within
 * the arrays. FIELD turns a fixed char array back into a string for comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestCertificate.h"
#include "engine/QvexCertInfo.h"
#include "engine/QvexCode.h"

namespace {

using std::string;
using Bytes = std::vector<unsigned char>;

// Byte i is first + i, wrapping past 255; Sequence(20, 1) gives 1 to 20, the 20-byte thumbprint
// the entry holds.
Bytes Sequence(size_t size, unsigned char first) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// Every value is non-empty and differs from the others, so a value copied into the wrong field
// would be seen.
TestCertificate Jane() {
    TestCertificate c;
    c.subject = "Jane Doe";
    c.issuer = "Acme CA";
    c.subjectDN = "CN=Jane Doe,O=Acme,C=SI";
    c.serial = Crypto::Certificate::HexToSerialNumber("01 0a ff");
    c.hash = Sequence(20, 1);
    c.status = "1101";
    c.error = 1;
    return c;
}

string Field(const char* field, size_t size) {
    string text;
    QvexCertInfo::FieldToString(field, text, size);
    return text;
}
// Must be given the array itself: on a pointer, sizeof would give the pointer's size and not the
// field's.
#define FIELD(f) Field(f, sizeof(f))

// True for a size of 0.
bool AllZero(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i)
        if (p[i]) return false;
    return true;
}

// ---- PopulateCertInfo -----------------------------------------------------------------

TEST(PopulateCertInfoTest, CopiesEveryValueOfTheCertificate) {
    TestCertificate jane = Jane();
    _QUORVEX_CERT_INFO entry;
    // 0x5A in every byte shows any byte the call leaves untouched.
    memset(&entry, 0x5A, sizeof(entry));
    QvexCertInfo::PopulateCertInfo(&jane, entry, 0);

    EXPECT_EQ(Bytes(entry.certHash, entry.certHash + 20), jane.hash);
    EXPECT_EQ(FIELD(entry.serialNumber), "01 0a ff");
    EXPECT_EQ(FIELD(entry.subject), "Jane Doe");
    EXPECT_EQ(FIELD(entry.issuer), "Acme CA");
    EXPECT_EQ(FIELD(entry.subjectDN), "CN=Jane Doe,O=Acme,C=SI");
    EXPECT_EQ(entry.error, 1);
    EXPECT_EQ(FIELD(entry.status), "1101");
    // "Jane Doe" takes 8 bytes plus a terminator, so from offset 9 to the end of subject every
    // byte must now be zero rather than 0x5A.
    EXPECT_TRUE(AllZero(entry.subject + 9, sizeof(entry.subject) - 9)) << "zero-filled";
}

TEST(PopulateCertInfoTest, EdgeCasesOfTheCertificateValues) {
    // Each case starts from Jane, changes one value, populates with its flags and checks one
    // field. The cases show a thumbprint of anything but 20 bytes is dropped, a 150-byte subject
    // keeps 99 bytes, the status keeps four characters, and an ignore flag writes X at its
    // position ("0101" with the time flag gives "X101"); an empty status is padded with X.
    const struct {
        const char* what;
        void (*change)(TestCertificate&);
        int flags;
        void (*check)(const _QUORVEX_CERT_INFO&);
    } cases[] = {
        {"a hash of 19 bytes is no hash", [](TestCertificate& c) { c.hash = Sequence(19, 1); }, 0,
         [](const _QUORVEX_CERT_INFO& e) { EXPECT_TRUE(AllZero(e.certHash, 20)); }},
        {"a hash of 32 bytes is no hash", [](TestCertificate& c) { c.hash = Sequence(32, 1); }, 0,
         [](const _QUORVEX_CERT_INFO& e) { EXPECT_TRUE(AllZero(e.certHash, 20)); }},
        {"a subject of 150 bytes keeps 99",
         [](TestCertificate& c) { c.subject = string(150, 's'); }, 0,
         [](const _QUORVEX_CERT_INFO& e) { EXPECT_EQ(FIELD(e.subject), string(99, 's')); }},
        {"a long status keeps four characters", [](TestCertificate& c) { c.status = "10X1X"; }, 0,
         [](const _QUORVEX_CERT_INFO& e) { EXPECT_EQ(FIELD(e.status), "10X1"); }},
        {"ignored time validity reads X", [](TestCertificate& c) { c.status = "0101"; },
         QVEX_OPTION_IGNORE_TIME_VALIDITY,
         [](const _QUORVEX_CERT_INFO& e) { EXPECT_EQ(FIELD(e.status), "X101"); }},
        {"ignored chain validity reads X", [](TestCertificate& c) { c.status = "1001"; },
         QVEX_OPTION_IGNORE_CHAIN_VALIDITY,
         [](const _QUORVEX_CERT_INFO& e) { EXPECT_EQ(FIELD(e.status), "1X01"); }},
        {"both ignored, among other bits", [](TestCertificate& c) { c.status = "0000"; },
         QVEX_OPTION_IGNORE_TIME_VALIDITY | QVEX_OPTION_IGNORE_CHAIN_VALIDITY |
             QVEX_OPTION_DETACHED | QVEX_OPTION_SIGN_HASH,
         [](const _QUORVEX_CERT_INFO& e) { EXPECT_EQ(FIELD(e.status), "XX00"); }},
        {"a short status is completed with X, so a set position stays visible",
         [](TestCertificate& c) { c.status = ""; }, QVEX_OPTION_IGNORE_CHAIN_VALIDITY,
         [](const _QUORVEX_CERT_INFO& e) { EXPECT_EQ(FIELD(e.status), "XXXX"); }},
        {"serial zero gives empty text", [](TestCertificate& c) { c.serial = BigInteger(); }, 0,
         [](const _QUORVEX_CERT_INFO& e) { EXPECT_EQ(FIELD(e.serialNumber), ""); }},
        {"the error value is kept", [](TestCertificate& c) { c.error = 0; }, 0,
         [](const _QUORVEX_CERT_INFO& e) { EXPECT_EQ(e.error, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestCertificate certificate = Jane();
        c.change(certificate);
        // Not pre-filled: each check compares a whole field, so stale bytes would show in the
        // string anyway.
        _QUORVEX_CERT_INFO entry;
        QvexCertInfo::PopulateCertInfo(&certificate, entry, c.flags);
        c.check(entry);
    }
}

TEST(PopulateCertInfoTest, NullCertificateGivesAZeroEntry) {
    _QUORVEX_CERT_INFO entry;
    memset(&entry, 0x5A, sizeof(entry));
    // Even with the ignore-time flag, which would otherwise write an X, a null certificate leaves
    // every byte zero.
    QvexCertInfo::PopulateCertInfo(nullptr, entry, QVEX_OPTION_IGNORE_TIME_VALIDITY);
    EXPECT_TRUE(AllZero(&entry, sizeof(entry)));
}

// ---- PopulateResult -------------------------------------------------------------------

TEST(PopulateResultTest, RecordsFiveEntriesTheSizeOfTheArrays) {
    _QUORVEX_RESULT result;
    InitResult(result, false);
    // Six calls into five slots: the sixth finds the arrays full, so subjects run "Signer 0" to
    // "Signer 4" and infoCount stops at kQvexResultEntries.
    for (int i = 0; i < 6; ++i) {
        TestCertificate signer = Jane();
        signer.subject = "Signer " + std::to_string(i);
        QvexCertInfo::PopulateResult(result, &signer, Crypto::Valid, "policy", "AAEC", "sha1",
                                     "now", "7", "n", 0);
    }
    EXPECT_EQ(result.infoCount, kQvexResultEntries);
    for (int i = 0; i < kQvexResultEntries; ++i) {
        EXPECT_EQ(FIELD(result.certInfo[i].subject), "Signer " + std::to_string(i));
        EXPECT_EQ(FIELD(result.tsInfo[i].policy), "policy");
    }
    // Jane's "1101" with a Valid signature becomes "1111": the signature status sets the character
    // at index 2.
    EXPECT_EQ(FIELD(result.certInfo[4].status), "1111") << "the fifth signature's result";
    EXPECT_EQ(result.error, QVEX_RESULT_SUCCESS);
}

TEST(PopulateResultTest, SignatureStatusFillsPositionTwo) {
    const struct {
        Crypto::CryptoStatus status;
        const char* expected;
    } cases[] = {
        {Crypto::Valid, "1011"},
        {Crypto::Invalid, "1001"},
        {Crypto::Unknown, "10X1"},
        {static_cast<Crypto::CryptoStatus>(7), "10X1"},
    };
    // Valid writes 1 at index 2, Invalid writes 0, and Unknown or any other value writes X; for
    // example "10X1" with Invalid gives "1001".
    for (const auto& c : cases) {
        _QUORVEX_RESULT result;
        InitResult(result, false);
        TestCertificate jane = Jane();
        jane.status = "10X1";
        QvexCertInfo::PopulateResult(result, &jane, c.status, "", "", "", "", "", "", 0);
        EXPECT_EQ(FIELD(result.certInfo[0].status), c.expected) << c.status;
        // All timestamp values are empty, so the timestamp entry at that index stays zero.
        EXPECT_TRUE(AllZero(&result.tsInfo[0], sizeof(_QUORVEX_TS_INFO))) << "no timestamp";
    }
}

TEST(PopulateResultTest, TimestampEntryBelongsToTheSameIndex) {
    _QUORVEX_RESULT result;
    InitResult(result, false);
    TestCertificate jane = Jane();
    QvexCertInfo::PopulateResult(result, &jane, Crypto::Valid, "", "", "", "", "", "", 0);
    // 20 bytes 0x01..0x14 in Base64.
    QvexCertInfo::PopulateResult(
        result, nullptr, Crypto::Unknown, string(120, 'p'),
        "AQIDBAUGBwgJCgsMDQ4PEBESExQ=", "http://www.w3.org/2000/09/xmldsig#sha1",
        "2024-05-06T07:08:09Z", string(120, '9'), string(60, 'n'),
        QVEX_OPTION_IGNORE_TIME_VALIDITY);
    ASSERT_EQ(result.infoCount, 2);
    EXPECT_TRUE(AllZero(&result.tsInfo[0], sizeof(_QUORVEX_TS_INFO)));
    EXPECT_TRUE(AllZero(&result.certInfo[1], sizeof(_QUORVEX_CERT_INFO)))
        << "a timestamp without a certificate";
    const _QUORVEX_TS_INFO& ts = result.tsInfo[1];
    EXPECT_EQ(FIELD(ts.policy), string(98, 'p'));
    EXPECT_EQ(Bytes(ts.digest, ts.digest + 20), Sequence(20, 1));
    EXPECT_EQ(FIELD(ts.digestAlg), string("http://www.w3.org/2000/09/xmldsig#sha1").substr(0, 48));
    EXPECT_EQ(FIELD(ts.creationTime), "2024-05-06T07:08:09Z");
    EXPECT_EQ(FIELD(ts.serialNumber), string(98, '9'));
    EXPECT_EQ(FIELD(ts.nonce), string(48, 'n'));
}

TEST(PopulateResultTest, DigestIsCutOrZeroPaddedToTwentyBytes) {
    const struct {
        const char* base64;
        Bytes digest;
    } cases[] = {
        {"AQID", {1, 2, 3}},                                                // 3 bytes
        {"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=", Sequence(20, 1)},  // 32 bytes
        {"!!", {}},                                                         // decodes to nothing
    };
    // The Base64 digest is decoded and then cut to 20 bytes or padded with zeros: 3 bytes become
    // 1, 2, 3 and 17 zeros, 32 bytes keep their first 20, and "!!" gives 20 zeros.
    for (const auto& c : cases) {
        _QUORVEX_RESULT result;
        InitResult(result, false);
        QvexCertInfo::PopulateResult(result, nullptr, Crypto::Unknown, "", c.base64, "", "", "", "",
                                     0);
        Bytes expected = c.digest;
        expected.resize(20, 0);
        EXPECT_EQ(Bytes(result.tsInfo[0].digest, result.tsInfo[0].digest + 20), expected)
            << c.base64;
    }
}

TEST(PopulateResultTest, CountOutsideTheArraysChangesNothing) {
    // -1 is below the arrays and 5 and 300 are at or past kQvexResultEntries, so nothing is
    // written and infoCount keeps its value.
    for (int16_t count : {int16_t(-1), int16_t(5), int16_t(300)}) {
        _QUORVEX_RESULT result;
        InitResult(result, false);
        result.infoCount = count;
        TestCertificate jane = Jane();
        QvexCertInfo::PopulateResult(result, &jane, Crypto::Valid, "", "AQID", "", "", "", "", 0);
        EXPECT_EQ(result.infoCount, count);
        for (int i = 0; i < kQvexResultEntries; ++i)
            EXPECT_TRUE(AllZero(&result.certInfo[i], sizeof(_QUORVEX_CERT_INFO))) << count;
    }
}

// ---- The entry as search criteria -----------------------------------------------------

TEST(QvexCertInfoTest, AnswersTheEntrysCriteria) {
    TestCertificate jane = Jane();
    _QUORVEX_CERT_INFO entry;
    QvexCertInfo::PopulateCertInfo(&jane, entry, 0);
    // The test expects info to read through to entry rather than keep a copy, as the changes below
    // show.
    QvexCertInfo info(entry);
    EXPECT_EQ(info.Subject(), "Jane Doe");
    EXPECT_EQ(info.Issuer(), "Acme CA");
    EXPECT_EQ(info.Serial(), "01 0a ff");
    // The entry holds only the raw thumbprint; as a criterion it is offered in Base64 through
    // Hash64, and Hash stays empty.
    EXPECT_EQ(info.Hash(), "") << "the thumbprint travels as Base64 only";
    EXPECT_EQ(info.Hash64(), "AQIDBAUGBwgJCgsMDQ4PEBESExQ=");

    // The entry is referenced, not copied.
    memset(entry.certHash, 0, sizeof(entry.certHash));
    // 19 zero bytes followed by 0xFF; Hash64 must return the new bytes, which proves entry is read
    // at call time.
    entry.certHash[19] = 0xFF;
    EXPECT_EQ(info.Hash64(), "AAAAAAAAAAAAAAAAAAAAAAAAAP8=");
    memset(entry.certHash, 0, sizeof(entry.certHash));
    // An all-zero thumbprint gives an empty Hash64, so it places no constraint on a search.
    EXPECT_EQ(info.Hash64(), "") << "a zero thumbprint is no criterion";
}

}  // namespace
