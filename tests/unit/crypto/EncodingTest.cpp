// The static encoding helpers of Crypto::Certificate: hex, base64, serial numbers and key
// numbers.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "crypto/BigIntegerUtils.h"
#include "crypto/Certificate.h"

namespace {

using Crypto::ByteBuffer;
using Crypto::Certificate;

// Keeps the low byte of each 64-bit draw, so a fixed seed gives the same bytes on every run.
ByteBuffer RandomBytes(std::mt19937_64& rng, size_t n) {
    ByteBuffer bytes(n);
    for (auto& b : bytes) b = (unsigned char)rng();
    return bytes;
}

// Unbroken base64 from OpenSSL, the reference for our alphabet and padding.
std::string OpenSslBase64(const ByteBuffer& bytes) {
    // Four characters per started 3-byte group, plus one for the NUL that EVP_EncodeBlock writes.
    // For example, 4 bytes make 2 groups, giving 8 + 1 = 9. The resize to the returned count then
    // drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

TEST(EncodingTest, ReverseDataCopiesBackwardsAlsoInPlace) {
    const unsigned char src[] = {1, 2, 3, 4, 5};
    unsigned char dst[5] = {};
    // ReverseData returns dst. The length-0 call writes nothing, so dst[0] keeps the 5 from the
    // first call.
    EXPECT_EQ(Certificate::ReverseData(dst, src, 5), dst);
    EXPECT_EQ(ByteBuffer(dst, dst + 5), (ByteBuffer{5, 4, 3, 2, 1}));
    EXPECT_EQ(Certificate::ReverseData(dst, src, 0), dst);
    EXPECT_EQ(dst[0], 5);

    // Reverses only the first n of 8 bytes in place. Positions below n must hold 9-(n-1-i) and the
    // rest keep 9-i. For n = 2 the buffer becomes {8, 9, 7, 6, ...}.
    for (size_t n : {1, 2, 7, 8}) {
        ByteBuffer same = {9, 8, 7, 6, 5, 4, 3, 2};
        Certificate::ReverseData(same.data(), same.data(), unsigned(n));
        ByteBuffer expected(same.size());
        for (size_t i = 0; i < same.size(); ++i)
            expected[i] = (unsigned char)(9 - (i < n ? n - 1 - i : i));
        EXPECT_EQ(same, expected) << n;
    }

    // Overlapping ranges read the source as it was.
    unsigned char overlap[] = {1, 2, 3, 4, 5, 6};
    // Source bytes 1,2,3,4, reversed to 4,3,2,1 at positions 2..5, give {1,2,4,3,2,1} even though
    // the write overlaps the read.
    Certificate::ReverseData(overlap + 2, overlap, 4);
    EXPECT_EQ(ByteBuffer(overlap, overlap + 6), (ByteBuffer{1, 2, 4, 3, 2, 1}));
    unsigned char overlap2[] = {1, 2, 3, 4, 5, 6};
    // Source bytes 2..6, reversed to 6,5,4,3,2 at positions 0..4, leave the last 6 untouched.
    Certificate::ReverseData(overlap2, overlap2 + 1, 5);
    EXPECT_EQ(ByteBuffer(overlap2, overlap2 + 6), (ByteBuffer{6, 5, 4, 3, 2, 6}));
}

struct HexCase {
    const char* hex;
    ByteBuffer bytes;
};

// gtest calls this overload to label a failing row by its hex text instead of raw struct bytes.
void PrintTo(const HexCase& c, std::ostream* os) { *os << '"' << c.hex << '"'; }

// A byte is two hex digits of either case, and pairs are separated by exactly one ':' or ' '. A
// missing, doubled, leading or foreign separator, or a non-hex digit, empties the whole result
// rather than keeping the pairs before it. The one exception is a single trailing digit, which is
// simply dropped.
const HexCase kHexCases[] = {
    {"0a:1B 2c", {0x0a, 0x1b, 0x2c}},
    {"0a1b", {}},  // a separator is required between pairs
    {"0a  1b", {}},
    {"0a 1", {0x0a}},  // a final single digit is dropped
    {"", {}},
    {"FF", {0xff}},
    {"00:ff:", {0x00, 0xff}},  // a trailing separator ends cleanly
    {"0a::1b", {}},
    {":0a", {}},
    {" 0a", {}},
    {"0a-1b", {}},
    {"0g", {}},
    {"g0 11", {}},
    {"0a 1x", {}},
    {"aB:Cd eF", {0xab, 0xcd, 0xef}},
    {"0a\n1b", {}},
};

class HexToByteBufferTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexToByteBufferTest, ParsesPairsWithSeparators) {
    ByteBuffer out = {0x99, 0x98};  // replaced, never appended to
    Certificate::HexToByteBuffer(GetParam().hex, out);
    EXPECT_EQ(out, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(EncodingHex, HexToByteBufferTest, ::testing::ValuesIn(kHexCases));

TEST(EncodingTest, ByteBufferToHexWritesLowercasePairs) {
    EXPECT_EQ(Certificate::ByteBufferToHex({}), "");
    EXPECT_EQ(Certificate::ByteBufferToHex({0x0a, 0x1b, 0xff}), "0a 1b ff");
    EXPECT_EQ(Certificate::ByteBufferToHex({0x00}), "00");

    std::mt19937_64 rng(1);
    // Each byte prints as two digits with one space between bytes, so n bytes give 3n-1 characters
    // (3 bytes: "0a 1b ff", 8 characters), and parsing gives them back.
    for (size_t n = 1; n < 40; ++n) {
        const ByteBuffer bytes = RandomBytes(rng, n);
        const std::string hex = Certificate::ByteBufferToHex(bytes);
        EXPECT_EQ(hex.size(), 3 * n - 1);
        ByteBuffer back;
        Certificate::HexToByteBuffer(hex, back);
        EXPECT_EQ(back, bytes);
    }
}

struct Base64LayoutCase {
    size_t bytes;
    // Four characters per started 3-byte group, plus one line feed after each full 72.
    size_t length;  // total characters, line feeds included
    size_t lineFeeds;
    bool endsWithLineFeed;
};

void PrintTo(const Base64LayoutCase& c, std::ostream* os) { *os << c.bytes << " bytes"; }

// Every full line of 72 characters ends with a line feed, also when its last group is
// padded (52, 53, 106, 107 bytes: libb64 alone gives no feed there).
const Base64LayoutCase kLayoutCases[] = {
    {0, 0, 0, false},    {1, 4, 0, false},     {20, 28, 0, false},  {51, 68, 0, false},
    {52, 73, 1, true},   {53, 73, 1, true},    {54, 73, 1, true},   {55, 77, 1, false},
    {56, 77, 1, false},  {57, 77, 1, false},   {106, 146, 2, true}, {107, 146, 2, true},
    {108, 146, 2, true}, {109, 150, 2, false},
};

class Base64LayoutTest : public ::testing::TestWithParam<Base64LayoutCase> {};

TEST_P(Base64LayoutTest, BreaksLinesAfter72Characters) {
    // Seeding with the byte count gives each row its own, repeatable bytes.
    std::mt19937_64 rng(GetParam().bytes);
    const ByteBuffer bytes = RandomBytes(rng, GetParam().bytes);
    std::string out = "old";
    Certificate::ByteBufferToBase64(bytes, out);
    // For 54 bytes: 18 groups make 72 characters plus a feed, so 73. For 55 bytes: 19 groups make
    // 76 plus a feed, so 77. For 52 bytes: 17 full groups and one padded group still fill 72
    // characters, so the feed follows too.
    EXPECT_EQ(out.size(), GetParam().length);
    EXPECT_EQ(size_t(std::count(out.begin(), out.end(), '\n')), GetParam().lineFeeds);
    EXPECT_EQ(!out.empty() && out.back() == '\n', GetParam().endsWithLineFeed);
}

INSTANTIATE_TEST_SUITE_P(EncodingBase64, Base64LayoutTest, ::testing::ValuesIn(kLayoutCases));

// Reusing out without clearing also checks that each call replaces it.
TEST(EncodingTest, Base64EdgeCasesOfLineBreaking) {
    std::string out;
    Certificate::ByteBufferToBase64(ByteBuffer(54, 0xff), out);
    // 0xff bytes encode entirely to '/', so 54 of them fill exactly one 72-character line.
    EXPECT_EQ(out, std::string(72, '/') + "\n");
    Certificate::ByteBufferToBase64(ByteBuffer(53, 0xff), out);
    // 53 bytes: the 51 in full groups give 68 '/', and the last two bytes give "//8=".
    EXPECT_EQ(out, std::string(70, '/') + "8=\n");
    Certificate::ByteBufferToBase64(ByteBuffer(55, 0xff), out);
    EXPECT_EQ(out, std::string(72, '/') + "\n/w==");
    Certificate::ByteBufferToBase64(ByteBuffer(20, 0), out);
    // 20 zero bytes: six full groups give 24 'A', and the two left over give "AAA=".
    EXPECT_EQ(out, std::string(26, 'A') + "A=");
    Certificate::ByteBufferToBase64({}, out);
    EXPECT_EQ(out, "");
}

// Every length up to several lines: our text without its line feeds is OpenSSL's, the
// line feeds sit after each full 72 characters, and both decoders return the bytes.
TEST(EncodingTest, Base64MatchesOpenSslAndRoundTrips) {
    std::mt19937_64 rng(42);
    // Lengths 0 to 400 cover every remainder mod 3 and several line breaks.
    for (size_t n = 0; n <= 400; ++n) {
        const ByteBuffer bytes = RandomBytes(rng, n);
        std::string text;
        Certificate::ByteBufferToBase64(bytes, text);

        const std::string plain = OpenSslBase64(bytes);
        std::string expected;
        for (size_t at = 0; at < plain.size(); at += 72) {
            expected += plain.substr(at, 72);
            // A feed follows a chunk only when that chunk has the full 72 characters, so a text of
            // exactly 72 ends with a feed.
            if (plain.size() - at >= 72) expected += '\n';
        }
        ASSERT_EQ(text, expected) << n;

        // The prefilled bytes check that decoding replaces the output.
        ByteBuffer back = {1, 2, 3};
        Certificate::Base64ToByteBuffer(text, back);
        EXPECT_EQ(back, bytes) << n;
        back.clear();
        // text holds no NUL, so the C-string form sees the same characters as the string form.
        Certificate::Base64ToByteBuffer(text.c_str(), back);
        EXPECT_EQ(back, bytes) << n;
    }
}

struct DecodeCase {
    std::string text;
    ByteBuffer bytes;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

// Decoding keeps only A-Z, a-z, 0-9, '+' and '/'. It skips '=' like any other character, so
// padding is optional. Bits left over that do not fill a byte are dropped: "AQ" is 12 bits, giving
// one byte, 0x01.
const DecodeCase kDecodeCases[] = {
    {"AQI=", {0x01, 0x02}},
    {"AQI", {0x01, 0x02}},  // missing padding
    {"A Q\r\nI =", {0x01, 0x02}},
    {"*A*Q*I*", {0x01, 0x02}},
    {"", {}},
    {"====", {}},
    {"A", {}},  // six bits make no byte
    {"AQ", {0x01}},
    {"/w==", {0xff}},
    {"-_", {}},  // the URL-safe alphabet is not ours
    {"\xff\x80\x7f"
     "AQI=",
     {0x01, 0x02}},
    {std::string("AQ\0I=", 5), {0x01, 0x02}},  // the string form reads past a NUL
};

class Base64DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, SkipsCharactersOutsideTheAlphabet) {
    ByteBuffer out = {7};
    Certificate::Base64ToByteBuffer(GetParam().text, out);
    EXPECT_EQ(out, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(EncodingBase64, Base64DecodeTest, ::testing::ValuesIn(kDecodeCases));

TEST(EncodingTest, Base64DecodingOfCStrings) {
    ByteBuffer out = {7};
    // A null pointer yields an empty result, and the 7 that was there is cleared.
    Certificate::Base64ToByteBuffer(static_cast<const char*>(nullptr), out);
    EXPECT_TRUE(out.empty());
    out = {7};
    Certificate::Base64ToByteBuffer(std::string("AQ\0I=", 5).c_str(), out);  // stops at the NUL
    EXPECT_EQ(out, ByteBuffer{0x01});

    // No character outside the alphabet yields a byte.
    std::string noise;
    // Every byte value from 1 to 255 outside the alphabet. NUL is left out because the C-string
    // form stops there.
    for (int c = 1; c < 256; ++c) {
        if (!std::isalnum(c) && c != '+' && c != '/') noise += char(c);
    }
    Certificate::Base64ToByteBuffer(noise.c_str(), out);
    EXPECT_TRUE(out.empty());
}

struct NumberBytesCase {
    const char* number;
    // The bytes carry no high-order zero byte, and zero gives no bytes at all.
    ByteBuffer bytes;  // least significant first
};

void PrintTo(const NumberBytesCase& c, std::ostream* os) { *os << c.number; }

// 513 = 2*256 + 1 gives {0x01, 0x02}. 2^64 needs eight zero bytes and then 0x01.
const NumberBytesCase kNumberBytesCases[] = {
    {"0", {}},
    {"256", {0x00, 0x01}},
    {"-256", {0x00, 0x01}},  // the sign is ignored
    {"255", {0xff}},
    {"513", {0x01, 0x02}},
    {"18446744073709551616", {0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
    {"18446744073709551615", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
};

class BigIntegerBytesTest : public ::testing::TestWithParam<NumberBytesCase> {};

TEST_P(BigIntegerBytesTest, BytesAndBase64) {
    const BigInteger x = stringToBigInteger(GetParam().number);
    EXPECT_EQ(Certificate::BigIntegerToByteBuffer(x), GetParam().bytes);

    std::string b64 = "old";
    Certificate::BigIntegerToBase64(x, b64);
    // BigIntegerToBase64 is the plain base64 of these low-byte-first bytes; none of these rows
    // reaches a line break.
    EXPECT_EQ(b64, OpenSslBase64(GetParam().bytes));
    const BigInteger magnitude(x.getMagnitude());
    // Only the magnitude survives the round trip, so -256 comes back as 256.
    EXPECT_EQ(Certificate::Base64ToBigInteger(b64), magnitude);
    EXPECT_EQ(Certificate::Base64ToBigInteger(b64.c_str()), magnitude);
}

INSTANTIATE_TEST_SUITE_P(EncodingNumbers, BigIntegerBytesTest,
                         ::testing::ValuesIn(kNumberBytesCases));

TEST(EncodingTest, Base64ToBigIntegerTakesTheFirstByteAsLeastSignificant) {
    // "AQI=" decodes to {0x01, 0x02}, and the first byte is least significant, so 1 + 2*256 = 513.
    EXPECT_EQ(Certificate::Base64ToBigInteger("AQI="), BigInteger(513));
    EXPECT_EQ(Certificate::Base64ToBigInteger(std::string("AQI=")), BigInteger(513));
    EXPECT_EQ(Certificate::Base64ToBigInteger(static_cast<const char*>(nullptr)), BigInteger());
    EXPECT_EQ(Certificate::Base64ToBigInteger(""), BigInteger());
    // Trailing zero bytes are high-order zeros.
    EXPECT_EQ(Certificate::Base64ToBigInteger("AQIAAA=="), BigInteger(513));
}

TEST(EncodingTest, KeyNumbersRoundTripThroughBase64) {
    std::mt19937_64 rng(77);
    for (size_t n = 1; n <= 300; n += 7) {
        ByteBuffer bytes = RandomBytes(rng, n);
        bytes.back() |= 1;  // no high-order zero byte
        const BigInteger x =
            dataToBigInteger<unsigned char>(bytes.data(), unsigned(n), BigInteger::positive);
        // With the top byte nonzero, BigIntegerToByteBuffer returns all n bytes in the order
        // dataToBigInteger read them.
        EXPECT_EQ(Certificate::BigIntegerToByteBuffer(x), bytes);
        std::string b64;
        Certificate::BigIntegerToBase64(x, b64);
        EXPECT_EQ(Certificate::Base64ToBigInteger(b64), x) << n;
    }
}

// hex is most significant byte first, lower case, space-separated, with no leading zero byte; zero
// gives "".
struct SerialCase {
    const char* number;
    const char* hex;
};

void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.number; }

const SerialCase kSerialCases[] = {
    {"65791", "01 00 ff"},  // 0x0100FF
    {"0", ""},
    {"1", "01"},
    {"-65791", "01 00 ff"},  // the sign is ignored
    {"18446744073709551616", "01 00 00 00 00 00 00 00 00"},
    {"340282366920938463463374607431768211455", "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff"},
};

class SerialNumberTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialNumberTest, HexIsBigEndianWithSpaces) {
    const BigInteger x = stringToBigInteger(GetParam().number);
    EXPECT_EQ(Certificate::SerialNumToHex(x), GetParam().hex);
    // Parsing returns the magnitude, so the negative row reads back as positive.
    EXPECT_EQ(Certificate::HexToSerialNumber(GetParam().hex), BigInteger(x.getMagnitude()));
}

INSTANTIATE_TEST_SUITE_P(EncodingSerials, SerialNumberTest, ::testing::ValuesIn(kSerialCases));

struct SerialTextCase {
    const char* hex;
    const char* number;
};

void PrintTo(const SerialTextCase& c, std::ostream* os) { *os << '"' << c.hex << '"'; }

// Both ':' and ' ' separate pairs, and leading zero bytes are accepted. A final lone digit is
// dropped ("01 0" reads as 1). Text without separators or with a bad digit gives zero rather than
// a partial number.
const SerialTextCase kSerialTextCases[] = {
    {"01:00:FF", "65791"}, {"00 00 01", "1"},  // leading zero bytes
    {"00", "0"},           {"", "0"},
    {"01 0", "1"},         {"0100ff", "0"},  // invalid text gives zero
    {"01 00 zz", "0"},
};

class HexToSerialNumberTest : public ::testing::TestWithParam<SerialTextCase> {};

TEST_P(HexToSerialNumberTest, ReadsBigEndian) {
    const BigInteger x = Certificate::HexToSerialNumber(GetParam().hex);
    EXPECT_EQ(bigIntegerToString(x), GetParam().number);
    // The result is never negative, even for zero.
    EXPECT_NE(x.getSign(), BigInteger::negative);
}

INSTANTIATE_TEST_SUITE_P(EncodingSerials, HexToSerialNumberTest,
                         ::testing::ValuesIn(kSerialTextCases));

TEST(EncodingTest, SerialNumbersRoundTripThroughHex) {
    std::mt19937_64 rng(3);
    for (int n = 0; n < 500; ++n) {
        // Between 1 and 40 random bytes. The top bytes may be zero, which the value then drops.
        ByteBuffer bytes = RandomBytes(rng, 1 + rng() % 40);
        const BigInteger x = dataToBigInteger<unsigned char>(bytes.data(), unsigned(bytes.size()),
                                                             BigInteger::positive);
        const std::string hex = Certificate::SerialNumToHex(x);
        // Leading zero bytes of the value never appear in the text. Zero itself prints as "".
        EXPECT_TRUE(x.isZero() || hex.compare(0, 2, "00") != 0) << hex;
        EXPECT_EQ(Certificate::HexToSerialNumber(hex), x) << hex;
    }
}

}  // namespace
