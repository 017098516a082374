/*
 * Checks CryptoUtils' conversion of ASN.1 UTCTime and GeneralizedTime text to time_t. Each table
 * case goes through both the type-dispatching ASN1_TIME_to_time_t and the matching per-type
 * function. Further tests cover null input, strings of other ASN.1 types, random times written by
 * OpenSSL from 1601 to 9999, and a non-UTC TZ. Expected values are literals or come from timegm,
 * and in the table 0 marks text that must be rejected.
 */
#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "crypto/CryptoUtils.h"
#include "support/OpenSslHandles.h"

namespace {

using Crypto::CryptoUtils;

// Any text, well-formed or not, as an ASN.1 string of the given type.
OpenSsl::Asn1StringPtr MakeTime(int type, const std::string& text) {
    // ASN1_STRING_set copies the bytes as given, so malformed text reaches the converter
    // unchanged.
    OpenSsl::Asn1StringPtr t(ASN1_STRING_type_new(type));
    EXPECT_EQ(ASN1_STRING_set(t.get(), text.data(), int(text.size())), 1);
    return t;
}

// The C library's conversion, which also carries out-of-range fields.
time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    // Zeroing the struct leaves tm_isdst and the unused fields at 0. timegm normalises
    // out-of-range fields, so Utc(2024, 1, 32, 25, 61, 60) is 2024-02-02 02:02:00.
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

struct TimeCase {
    const char* name;
    int type;
    const char* text;
    time_t expected;
};

// Makes gtest show the ASN.1 text of a failing case instead of raw struct bytes.
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.text; }

const int kUtc = V_ASN1_UTCTIME;
const int kGen = V_ASN1_GENERALIZEDTIME;

// The table fixes the rules: a two-digit UTCTime year of 49 means 2049 and 50 means 1950, so
// 2524608000 is one second after UtcLastOf2049. Ten digits are enough and a lone seconds digit is
// dropped. Offsets and fractions are ignored. A day of 00 or other out-of-range fields carry over
// as in timegm, while a month of 00 or 13 gives 0. A GeneralizedTime year of "0049" stays year 49.
const TimeCase kTimeCases[] = {
    {"UtcLastOf2049", kUtc, "491231235959Z", 2524607999},
    {"UtcFirstOf1950", kUtc, "500101000000Z", -631152000},
    {"UtcFourDigits", kUtc, "4912", 0},
    {"UtcNineDigits", kUtc, "491231235", 0},
    {"UtcEmpty", kUtc, "", 0},
    {"UtcMonth13", kUtc, "491331235959Z", 0},
    {"UtcMonth00", kUtc, "490031235959Z", 0},
    {"UtcLetterInMinutes", kUtc, "49123123a959Z", 0},
    {"UtcWithoutSeconds", kUtc, "4912312359Z", Utc(2049, 12, 31, 23, 59, 0)},
    {"UtcTenDigitsOnly", kUtc, "4912312359", Utc(2049, 12, 31, 23, 59, 0)},
    {"UtcOneSecondDigit", kUtc, "49123123595Z", Utc(2049, 12, 31, 23, 59, 0)},
    {"UtcLetterInSeconds", kUtc, "4912312359a9Z", Utc(2049, 12, 31, 23, 59, 0)},
    {"UtcOffsetIgnored", kUtc, "491231235959+0100", 2524607999},
    {"UtcLeapDay2000", kUtc, "000229120000Z", Utc(2000, 2, 29, 12, 0, 0)},
    {"Utc1999", kUtc, "991231235959Z", Utc(1999, 12, 31, 23, 59, 59)},
    {"UtcDayZeroCarries", kUtc, "240300120000Z", Utc(2024, 2, 29, 12, 0, 0)},
    {"UtcFieldsOutOfRangeCarry", kUtc, "240132256160Z", Utc(2024, 1, 32, 25, 61, 60)},
    {"GenFirstOf2050", kGen, "20500101000000Z", 2524608000},
    {"GenWithoutSeconds", kGen, "205001010000Z", 2524608000},
    {"GenThirteenCharacters", kGen, "2050010100005", 2524608000},
    {"GenElevenDigits", kGen, "20500101000", 0},
    {"GenMonth13", kGen, "20501301000000Z", 0},
    {"GenLetterInYear", kGen, "2O500101000000Z", 0},
    {"GenFractionIgnored", kGen, "20240229123456.789Z", Utc(2024, 2, 29, 12, 34, 56)},
    {"GenOffsetIgnored", kGen, "20500101000000+0530", 2524608000},
    {"Gen1900NotLeap", kGen, "19000301000000Z", Utc(1900, 3, 1, 0, 0, 0)},
    {"Gen1601", kGen, "16010101000000Z", Utc(1601, 1, 1, 0, 0, 0)},
    {"GenYear9999", kGen, "99991231235959Z", 253402300799},
    {"GenYear0", kGen, "00000101000000Z", -62167219200},
    {"GenTwoDigitYearsStayLiteral", kGen, "00490101000000Z", Utc(49, 1, 1, 0, 0, 0)},
};

class Asn1TimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(Asn1TimeTest, ConvertsTheDigitsAsUtc) {
    const TimeCase& c = GetParam();
    const OpenSsl::Asn1StringPtr t = MakeTime(c.type, c.text);
    // Both paths must give the same value for every case.
    EXPECT_EQ(CryptoUtils::ASN1_TIME_to_time_t(t.get()), c.expected);
    if (c.type == kUtc) {
        EXPECT_EQ(CryptoUtils::ASN1_UTCTIME_to_time_t(t.get()), c.expected);
    } else {
        EXPECT_EQ(CryptoUtils::ASN1_GENERALIZEDTIME_to_time_t(t.get()), c.expected);
    }
}

// Case names must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(Asn1Times, Asn1TimeTest, ::testing::ValuesIn(kTimeCases),
                         [](const ::testing::TestParamInfo<TimeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Asn1TimeDispatchTest, OnlyTimeTypesConvert) {
    EXPECT_EQ(CryptoUtils::ASN1_TIME_to_time_t(nullptr), 0);
    EXPECT_EQ(CryptoUtils::ASN1_UTCTIME_to_time_t(nullptr), 0);
    EXPECT_EQ(CryptoUtils::ASN1_GENERALIZEDTIME_to_time_t(nullptr), 0);
    // Valid time text in an OCTET STRING or IA5String still gives 0, because the ASN.1 type alone
    // selects the parser.
    EXPECT_EQ(
        CryptoUtils::ASN1_TIME_to_time_t(MakeTime(V_ASN1_OCTET_STRING, "491231235959Z").get()), 0);
    EXPECT_EQ(CryptoUtils::ASN1_TIME_to_time_t(MakeTime(V_ASN1_IA5STRING, "20500101000000Z").get()),
              0);
    // The type decides the reading of the same digits.
    EXPECT_EQ(CryptoUtils::ASN1_TIME_to_time_t(MakeTime(kUtc, "200101120000Z").get()),
              Utc(2020, 1, 1, 12, 0, 0));
    // Read as GeneralizedTime, "200101120000Z" is year 2001, month 01, day 12, 00:00 with no
    // seconds.
    EXPECT_EQ(CryptoUtils::ASN1_TIME_to_time_t(MakeTime(kGen, "200101120000Z").get()),
              Utc(2001, 1, 12, 0, 0, 0));
}

TEST(Asn1TimeDispatchTest, ReadsTimesMadeByOpenSsl) {
    OpenSsl::Asn1StringPtr utc(ASN1_UTCTIME_new());
    ASSERT_EQ(ASN1_UTCTIME_set_string(utc.get(), "491231235959Z"), 1);
    EXPECT_EQ(CryptoUtils::ASN1_TIME_to_time_t(utc.get()), 2524607999);
    OpenSsl::Asn1StringPtr gen(ASN1_GENERALIZEDTIME_new());
    ASSERT_EQ(ASN1_GENERALIZEDTIME_set_string(gen.get(), "20500101000000Z"), 1);
    EXPECT_EQ(CryptoUtils::ASN1_TIME_to_time_t(gen.get()), 2524608000);

    // OpenSSL picks UTCTime for 1950-2049 and GeneralizedTime outside.
    std::mt19937_64 rng(17);
    const time_t from = Utc(1601, 1, 1, 0, 0, 0), to = Utc(9999, 12, 31, 23, 59, 59);
    for (int n = 0; n < 2000; ++n) {
        // The + 1 makes the range inclusive, so the result can equal `to`.
        const time_t t = from + time_t(rng() % uint64_t(to - from + 1));
        OpenSsl::Asn1StringPtr made(ASN1_TIME_set(nullptr, t));
        ASSERT_NE(made, nullptr);
        // On failure, prints the text OpenSSL produced for t.
        EXPECT_EQ(CryptoUtils::ASN1_TIME_to_time_t(made.get()), t)
            << reinterpret_cast<const char*>(ASN1_STRING_get0_data(made.get()));
    }
}

TEST(Asn1TimeDispatchTest, IgnoresTheLocalTimeZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // In POSIX TZ form this zone is 5 h 30 min east of UTC, so a converter using local time would
    // be off by that amount.
    setenv("TZ", "IST-5:30", 1);
    tzset();
    const OpenSsl::Asn1StringPtr utc = MakeTime(kUtc, "491231235959Z");
    const OpenSsl::Asn1StringPtr gen = MakeTime(kGen, "20500101000000Z");
    const time_t u = CryptoUtils::ASN1_TIME_to_time_t(utc.get());
    const time_t g = CryptoUtils::ASN1_TIME_to_time_t(gen.get());
    // TZ and tzset are restored before the checks, so later tests run under the original zone.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(u, 2524607999);
    EXPECT_EQ(g, 2524608000);
}

}  // namespace
