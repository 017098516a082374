// Text and byte conversions of big integers: decimal text, digits in a base, raw bytes.

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "BigNumTestUtil.h"
#include "crypto/BigInteger.h"
#include "crypto/BigIntegerUtils.h"
#include "crypto/BigUnsignedInABase.h"
#include "support/OpenSslHandles.h"

using namespace bigtest;

namespace {

typedef BigInteger::Blk Blk;
// All bits of one 64-bit block are set, matching the block constants in the tables below.
const Blk kMax = ~0UL;

// Thrown when a symbol or digit is valid but not below the base, such as the letter a in base 10,
// which has digit value 10.
const char kTooLarge[] =
    "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): A digit is too large "
    "for the specified base";
// Thrown for any character outside 0-9, A-Z and a-z, including spaces, signs inside the digits and
// multibyte text.
const char kBadSymbol[] =
    "BigUnsignedInABase(std::string, Base): Bad symbol in input.  Only 0-9, A-Z, a-z are "
    "accepted.";

// The blocks are read least significant first, so {0, 1} is 2^64.
BigInteger Make(std::vector<Blk> blocks, BigInteger::Sign sign) {
    return BigInteger(blocks.data(), BigInteger::Index(blocks.size()), sign);
}

// `printed` is the canonical text that bigIntegerToString must produce for the parsed value.
struct DecimalCase {
    const char* text;
    BigInteger::Sign sign;
    std::vector<Blk> blocks;
    const char* printed;
};

void PrintTo(const DecimalCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// An empty text, a lone sign and "-0" all parse to zero and print "0", and leading zeros are
// dropped. The last rows are 2^64, which needs two blocks, and -2^128, which needs three.
const DecimalCase kDecimalCases[] = {
    {"0", BigInteger::zero, {}, "0"},
    {"", BigInteger::zero, {}, "0"},
    {"-", BigInteger::zero, {}, "0"},
    {"+", BigInteger::zero, {}, "0"},
    {"-0", BigInteger::zero, {}, "0"},
    {"-000", BigInteger::zero, {}, "0"},
    {"+42", BigInteger::positive, {42}, "42"},
    {"-5", BigInteger::negative, {5}, "-5"},
    {"007", BigInteger::positive, {7}, "7"},
    {"18446744073709551615", BigInteger::positive, {kMax}, "18446744073709551615"},
    {"18446744073709551616", BigInteger::positive, {0, 1}, "18446744073709551616"},
    {"123456789012345678901234567890",
     BigInteger::positive,
     {0xc373e0ee4e3f0ad2UL, 0x18ee90ff6UL},
     "123456789012345678901234567890"},
    {"-340282366920938463463374607431768211456",
     BigInteger::negative,
     {0, 0, 1},
     "-340282366920938463463374607431768211456"},
};

class BigIntegerDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(BigIntegerDecimalTest, ParsesAndPrints) {
    const DecimalCase& c = GetParam();
    const BigInteger x = stringToBigInteger(c.text);
    EXPECT_EQ(x.getSign(), c.sign);
    EXPECT_EQ(x, Make(c.blocks, c.sign));
    // The magnitude alone prints without the sign, so a leading '-' is skipped in the expected
    // text.
    EXPECT_EQ(bigIntegerToString(x), c.printed);
    EXPECT_EQ(bigUnsignedToString(x.getMagnitude()),
              c.printed[0] == '-' ? c.printed + 1 : c.printed);
}

INSTANTIATE_TEST_SUITE_P(BigIntegerText, BigIntegerDecimalTest, ::testing::ValuesIn(kDecimalCases));

// `message` is the exact text expected from both the signed and unsigned parsers.
struct BadTextCase {
    const char* text;
    const char* message;
};

void PrintTo(const BadTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Characters are read from the last to the first, so the first offender from the end
// decides the message.
const BadTextCase kBadTextCases[] = {
    {"12a", kTooLarge},       {"12 3", kBadSymbol}, {" 12", kBadSymbol},   {"12 ", kBadSymbol},
    {"1.5", kBadSymbol},      {"--1", kBadSymbol},  {"+-1", kBadSymbol},   {"-+1", kBadSymbol},
    {"1e5", kTooLarge},       {"0x10", kTooLarge},  {"12a 3", kBadSymbol}, {" 1a", kTooLarge},
    {"\xd9\xa1", kBadSymbol}, {"1\n", kBadSymbol},  {"Z", kTooLarge},
};

class BigIntegerBadTextTest : public ::testing::TestWithParam<BadTextCase> {};

// Example: "12a 3" is scanned from its end, so the space is met before the 'a' and the text is
// kBadSymbol. In " 1a" the 'a' is met first, giving kTooLarge.
TEST_P(BigIntegerBadTextTest, ThrowsTheText) {
    const std::string text = GetParam().text;
    EXPECT_EQ(ThrownText([&] { stringToBigInteger(text); }), GetParam().message);
    // A sign is just another bad symbol to the unsigned form.
    EXPECT_EQ(ThrownText([&] { stringToBigUnsigned(text); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(BigIntegerText, BigIntegerBadTextTest, ::testing::ValuesIn(kBadTextCases));

// The magnitudes are random values below 2^127, so each one is checked exactly through ToU128.
TEST(BigIntegerTextTest, DecimalRoundTripMatchesInt128) {
    std::mt19937_64 rng(99);
    for (int n = 0; n < 5000; ++n) {
        const U128 m = RandomU128(rng, 127);
        // A minus sign is drawn only for nonzero values. "-0" would parse fine but print as "0",
        // breaking the round-trip comparison.
        const bool negative = (rng() & 1) && m != 0;
        const std::string text = (negative ? "-" : "") + U128ToDecimal(m);
        const BigInteger x = stringToBigInteger(text);
        EXPECT_EQ(ToU128(x.getMagnitude()), m) << text;
        EXPECT_EQ(x.getSign(), m == 0 ? BigInteger::zero
                                      : (negative ? BigInteger::negative : BigInteger::positive));
        EXPECT_EQ(bigIntegerToString(x), text);
    }
}

// OpenSSL is an independent reference for magnitudes of up to 40 blocks, far beyond __int128.
TEST(BigIntegerTextTest, DecimalRoundTripMatchesOpenSslForLargeValues) {
    std::mt19937_64 rng(5);
    for (int n = 0; n < 1000; ++n) {
        const BigUnsigned m = RandomPatterned(rng, 40);
        const bool negative = (rng() & 1) && !m.isZero();
        const OpenSsl::BignumPtr bn = ToBn(m);
        BN_set_negative(bn.get(), negative);
        // BN_bn2dec returns memory the caller must release with OPENSSL_free, so the text is
        // copied into a std::string first.
        char* dec = BN_bn2dec(bn.get());
        const std::string expected = dec;
        OPENSSL_free(dec);

        const BigInteger x(m, negative ? BigInteger::negative : BigInteger::positive);
        EXPECT_EQ(bigIntegerToString(x), expected);
        EXPECT_EQ(stringToBigInteger(expected), x) << expected;
        // The unsigned parser is given the text without its '-'.
        EXPECT_EQ(stringToBigUnsigned(negative ? expected.substr(1) : expected), m);
    }
}

// Equality of serial numbers, however they were built, is equality of their texts.
TEST(BigIntegerTextTest, EqualExactlyWhenDecimalTextsAreEqual) {
    std::mt19937_64 rng(11);
    // The texts are distinct canonical decimals, so two parses are equal exactly when the texts
    // are equal.
    const std::vector<std::string> pool = {
        "0", "1", "255", "256", "18446744073709551616", "18446744073709551617", "-1", "-256"};
    for (int n = 0; n < 400; ++n) {
        const std::string ta = pool[rng() % pool.size()], tb = pool[rng() % pool.size()];
        const BigInteger a = stringToBigInteger(ta);
        // b rebuilt through blocks with spare high zero blocks.
        const BigInteger parsed = stringToBigInteger(tb);
        // Every pool value fits in two blocks. Two zero blocks are added so the constructor gets a
        // length of 4 with high zeros to ignore.
        std::vector<Blk> blocks = {parsed.getBlock(0), parsed.getBlock(1), 0, 0};
        // For "0" the magnitude is zero, so passing positive relies on the rule that a nonzero
        // sign with a zero magnitude becomes zero.
        const BigInteger b(
            blocks.data(), 4,
            parsed.getSign() == BigInteger::zero ? BigInteger::positive : parsed.getSign());
        EXPECT_EQ(a == b, bigIntegerToString(a) == bigIntegerToString(b)) << ta << " " << tb;
        EXPECT_EQ(a == b, ta == tb) << ta << " " << tb;
    }
}

// Builds the reference digits most significant first, using uppercase symbols, and returns "0" for
// zero. For example, 255 in base 16 gives "FF".
std::string DigitsOf(U128 v, unsigned base) {
    static const char kSymbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (v == 0) return "0";
    std::string s;
    for (; v != 0; v /= base) s.insert(s.begin(), kSymbols[v % base]);
    return s;
}

// Every base that text supports, 2 through 36, is tested. Each value is converted to text, parsed
// back, and parsed again in lowercase to confirm that case does not matter.
TEST(BigUnsignedInABaseTest, EveryTextBaseMatchesInt128) {
    std::mt19937_64 rng(3);
    for (unsigned base = 2; base <= 36; ++base) {
        for (int n = 0; n < 200; ++n) {
            const U128 v = RandomU128(rng, 127);
            const std::string expected = DigitsOf(v, base);
            const BigUnsignedInABase digits(FromU128(v), BigUnsignedInABase::Base(base));
            EXPECT_EQ(std::string(digits), expected) << "base " << base;
            EXPECT_EQ(
                ToU128(BigUnsigned(BigUnsignedInABase(expected, BigUnsignedInABase::Base(base)))),
                v);
            std::string lower = expected;
            for (char& c : lower) c = char(std::tolower(c));
            EXPECT_EQ(BigUnsignedInABase(lower, BigUnsignedInABase::Base(base)), digits);
        }
    }
}

// Bases above 36 have no text form, so these checks round-trip through BigUnsigned. They also
// require every digit to be below the base and the top digit to be nonzero.
TEST(BigUnsignedInABaseTest, LargeBasesKeepEveryDigit) {
    std::mt19937_64 rng(8);
    for (unsigned base : {37u, 1000u, 65535u}) {
        for (int n = 0; n < 200; ++n) {
            const BigUnsigned x = RandomPatterned(rng, 6);
            const BigUnsignedInABase digits(x, BigUnsignedInABase::Base(base));
            EXPECT_EQ(BigUnsigned(digits), x);
            for (BigUnsignedInABase::Index i = 0; i < digits.getLength(); ++i)
                ASSERT_LT(digits.getDigit(i), base);
            if (!x.isZero()) {
                EXPECT_NE(digits.getDigit(digits.getLength() - 1), 0);
            }
        }
    }
}

TEST(BigUnsignedInABaseTest, DigitArrayDropsHighZeroDigits) {
    // Digits are least significant first, so {1, 2, 0, 0} in base 10 is 21. The two high zeros are
    // dropped, leaving a length of 2.
    const BigUnsignedInABase::Digit digits[] = {1, 2, 0, 0};
    const BigUnsignedInABase x(digits, 4, 10);
    EXPECT_EQ(x.getLength(), 2u);
    EXPECT_EQ(std::string(x), "21");
    EXPECT_EQ(BigUnsigned(x), BigUnsigned(21));
    const BigUnsignedInABase::Digit zeros[] = {0, 0};
    EXPECT_TRUE(BigUnsignedInABase(zeros, 2, 7).isZero());
    EXPECT_EQ(std::string(BigUnsignedInABase(zeros, 2, 7)), "0");
    EXPECT_EQ(std::string(BigUnsignedInABase()), "0");
    // The same digits in different bases compare unequal, so equality covers the base as well as
    // the digits.
    EXPECT_NE(BigUnsignedInABase(digits, 2, 10), BigUnsignedInABase(digits, 2, 11));
}

// `name` becomes the test name suffix, and `call` must throw `message`.
struct BaseErrorCase {
    const char* name;
    std::function<void()> call;
    const char* message;
};

void PrintTo(const BaseErrorCase& c, std::ostream* os) { *os << c.name; }

// Every constructor rejects bases below 2, and the text conversions in both directions reject
// bases above 36. Digits not below the base throw kTooLarge, as '2' does in "102" for base 2.
const BaseErrorCase kBaseErrorCases[] = {
    {"TextBaseOver36", [] { BigUnsignedInABase("1", 37); },
     "BigUnsignedInABase(std::string, Base): The default string conversion routines use the "
     "symbol set 0-9, A-Z and therefore support only up to base 36.  You tried a conversion "
     "with a base over 36; write your own string conversion routine."},
    {"TextBaseBelow2", [] { BigUnsignedInABase("0", 1); },
     "BigUnsignedInABase(std::string, Base): The base must be at least 2"},
    {"ToTextBaseOver36", [] { (void)std::string(BigUnsignedInABase(BigUnsigned(5), 37)); },
     "BigUnsignedInABase ==> std::string: The default string conversion routines use the symbol "
     "set 0-9, A-Z and therefore support only up to base 36.  You tried a conversion with a "
     "base over 36; write your own string conversion routine."},
    {"FromNumberBaseBelow2", [] { BigUnsignedInABase(BigUnsigned(5), 1); },
     "BigUnsignedInABase(BigUnsigned, Base): The base must be at least 2"},
    {"FromNumberBase0", [] { BigUnsignedInABase(BigUnsigned(), 0); },
     "BigUnsignedInABase(BigUnsigned, Base): The base must be at least 2"},
    {"DigitsBaseBelow2",
     [] {
         const BigUnsignedInABase::Digit d[] = {0};
         BigUnsignedInABase(d, 1, 1);
     },
     "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): The base must be at "
     "least 2"},
    {"DigitNotBelowBase",
     [] {
         // The digit 8 equals the base, which is not below it.
         const BigUnsignedInABase::Digit d[] = {3, 8};
         BigUnsignedInABase(d, 2, 8);
     },
     kTooLarge},
    {"TextDigitNotBelowBase", [] { BigUnsignedInABase("102", 2); }, kTooLarge},
};

class BigUnsignedInABaseErrorTest : public ::testing::TestWithParam<BaseErrorCase> {};

TEST_P(BigUnsignedInABaseErrorTest, ThrowsTheText) {
    EXPECT_EQ(ThrownText(GetParam().call), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(BigUnsignedInABaseErrors, BigUnsignedInABaseErrorTest,
                         ::testing::ValuesIn(kBaseErrorCases),
                         [](const ::testing::TestParamInfo<BaseErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// The bytes are read least significant first.
struct DataCase {
    std::vector<unsigned char> bytes;
    BigInteger::Sign sign;
    const char* expected;  // decimal text, or the error text when `error`
    bool error;
};

// For a zero sign with nonzero bytes, dataToBigInteger reports the block-array constructor's
// message.
const char kZeroSign[] =
    "BigInteger::BigInteger(const Blk *, Index, Sign): Cannot use a sign of zero with a "
    "nonzero magnitude";

void PrintTo(const DataCase& c, std::ostream* os) {
    *os << c.bytes.size() << " bytes, sign " << int(c.sign) << " -> " << c.expected;
}

// {0x01, 0x02} is 1 + 2 * 256 = 513. Nine bytes ending in 0x01 give 2^64. 0x80 reads as 128, with
// no two's-complement sign. No bytes or all-zero bytes give zero whatever sign is passed.
const DataCase kDataCases[] = {
    {{0x01, 0x02}, BigInteger::positive, "513", false},
    {{0x01, 0x02}, BigInteger::negative, "-513", false},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0x01}, BigInteger::positive, "18446744073709551616", false},
    {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
     BigInteger::positive,
     "18446744073709551615",
     false},
    {{0x80}, BigInteger::positive, "128", false},
    {{}, BigInteger::negative, "0", false},
    {{0, 0, 0}, BigInteger::negative, "0", false},
    {{0, 0}, BigInteger::zero, "0", false},
    {{0x01}, BigInteger::zero, kZeroSign, true},
    {{0x01},
     BigInteger::Sign(3),
     "BigInteger::BigInteger(const Blk *, Index, Sign): Invalid sign",
     true},
};

class DataToBigIntegerTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataToBigIntegerTest, ReadsLittleEndianBytes) {
    const DataCase& c = GetParam();
    // One lambda serves both the error path and the value path.
    const auto convert = [&] {
        return dataToBigInteger<unsigned char>(c.bytes.data(), BigInteger::Index(c.bytes.size()),
                                               c.sign);
    };
    if (c.error) {
        EXPECT_EQ(ThrownText(convert), c.expected);
    } else {
        const BigInteger x = convert();
        EXPECT_EQ(bigIntegerToString(x), c.expected);
        // A zero magnitude must always come with the zero sign, even when the row passed negative.
        if (x.getMagnitude().isZero()) {
            EXPECT_EQ(x.getSign(), BigInteger::zero);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BigIntegerData, DataToBigIntegerTest, ::testing::ValuesIn(kDataCases));

TEST(BigIntegerTextTest, DataBytesMatchOpenSslForManyLengths) {
    std::mt19937_64 rng(21);
    // Lengths 0 to 40 cross every 8-byte block boundary up to five blocks. BN_lebin2bn also reads
    // bytes least significant first.
    for (unsigned length = 0; length <= 40; ++length) {
        std::vector<unsigned char> bytes(length);
        for (auto& b : bytes) b = (unsigned char)rng();
        const BigInteger x =
            dataToBigInteger<unsigned char>(bytes.data(), length, BigInteger::positive);
        const OpenSsl::BignumPtr bn(BN_lebin2bn(bytes.data(), int(length), nullptr));
        EXPECT_EQ(x.getMagnitude(), FromBn(bn.get())) << length;
    }
    // Wider units are packed least significant first. Two 32-bit words fill one 64-bit block,
    // 0x89abcdef | 0x01234567 << 32 = 0x0123456789abcdef, and the third word starts the next
    // block.
    const unsigned int wide[] = {0x89abcdef, 0x01234567, 0x2};
    EXPECT_EQ(dataToBigInteger<unsigned int>(wide, 3, BigInteger::positive),
              Make({0x0123456789abcdefUL, 2}, BigInteger::positive));
}

}  // namespace
