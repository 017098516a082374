/*
 * Tests BigInteger against signed __int128 arithmetic and against the exact texts it throws.
 * FromS128 and ToS128 carry values between S128 and BigInteger through the shared U128 helpers,
 * and FloorDivide gives the quotient and remainder to expect. Table-driven suites cover the sign
 * rules of both magnitude constructors and every conversion or division error; ThrownText compares
 * the thrown `const char*`. Other tests cover primitive extremes, results that reach zero,
 * ordering, copy and move, and calls where an operand is also the result.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BigNumTestUtil.h"
#include "crypto/BigInteger.h"
#include "crypto/BigIntegerUtils.h"

using namespace bigtest;

namespace {

typedef BigInteger::Blk Blk;
// Every bit of one block is set. The tests treat a block as 64 bits, so kMax + 1 is 2^64 and needs
// two blocks.
const Blk kMax = ~0UL;

BigInteger FromS128(S128 v) {
    // The magnitude is taken in unsigned arithmetic so that the most negative S128 does not
    // overflow. For v = -5, U128(v) is 2^128 - 5, and 0 minus that wraps to 5.
    const U128 m = v < 0 ? U128(0) - U128(v) : U128(v);
    // Zero gets the positive sign here. The constructor turns a nonzero sign with a zero magnitude
    // into zero, as the sign table checks.
    return BigInteger(FromU128(m), v < 0 ? BigInteger::negative : BigInteger::positive);
}

S128 ToS128(const BigInteger& x) {
    // ToU128 expects at most two blocks. The cast to S128 holds because every magnitude tested
    // stays below 2^127.
    const S128 m = S128(ToU128(x.getMagnitude()));
    return x.getSign() == BigInteger::negative ? -m : m;
}

// Floor division as BigInteger does it, from C++'s truncating division.
std::pair<S128, S128> FloorDivide(S128 a, S128 b) {
    // C++ division truncates toward zero, so the remainder takes the sign of a. Floor division
    // wants the remainder to take the sign of b. For a = -7, b = 2: q = -3 and r = -1; r has the
    // wrong sign, so q becomes -4 and r becomes 1.
    S128 q = a / b, r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) {
        q -= 1;
        r += b;
    }
    return {q, r};
}

// Each row is built through both the block-array constructor and the BigUnsigned constructor. Both
// must agree on the result or on the error.
struct SignCase {
    std::vector<Blk> blocks;
    BigInteger::Sign sign;
    BigInteger::Sign expectedSign;  // when no error
    const char* blocksError;        // expected text of the block-array form, or null
    const char* magnitudeError;     // expected text of the BigUnsigned form, or null
};

const char kBlkZero[] =
    "BigInteger::BigInteger(const Blk *, Index, Sign): Cannot use a sign of zero with a "
    "nonzero magnitude";
const char kBlkInvalid[] = "BigInteger::BigInteger(const Blk *, Index, Sign): Invalid sign";
const char kMagZero[] =
    "BigInteger::BigInteger(const BigUnsigned &, Sign): Cannot use a sign of zero with a "
    "nonzero magnitude";
const char kMagInvalid[] = "BigInteger::BigInteger(const BigUnsigned &, Sign): Invalid sign";

// The sign is printed as an int because some rows hold values outside the enum, such as 2 or -7.
void PrintTo(const SignCase& c, std::ostream* os) {
    *os << c.blocks.size() << " blocks, sign " << int(c.sign);
}

// Rules covered: a zero sign with a nonzero magnitude throws, and a sign outside the three enum
// values throws. A nonzero sign with a zero magnitude, either empty or all-zero blocks, quietly
// becomes zero.
const SignCase kSignCases[] = {
    {{5}, BigInteger::positive, BigInteger::positive, nullptr, nullptr},
    {{5, 1}, BigInteger::negative, BigInteger::negative, nullptr, nullptr},
    {{}, BigInteger::zero, BigInteger::zero, nullptr, nullptr},
    {{0, 0}, BigInteger::zero, BigInteger::zero, nullptr, nullptr},
    // A non-zero sign with a zero magnitude becomes zero.
    {{0, 0}, BigInteger::negative, BigInteger::zero, nullptr, nullptr},
    {{}, BigInteger::positive, BigInteger::zero, nullptr, nullptr},
    {{0, 1}, BigInteger::zero, BigInteger::zero, kBlkZero, kMagZero},
    {{1}, BigInteger::Sign(2), BigInteger::zero, kBlkInvalid, kMagInvalid},
    {{}, BigInteger::Sign(-7), BigInteger::zero, kBlkInvalid, kMagInvalid},
};

class BigIntegerSignTest : public ::testing::TestWithParam<SignCase> {};

TEST_P(BigIntegerSignTest, BothConstructorsApplyTheSignRules) {
    const SignCase& c = GetParam();
    // The magnitude is built once. It is both the expected magnitude and the input to the second
    // constructor.
    const BigUnsigned mag(c.blocks.data(), BigUnsigned::Index(c.blocks.size()));
    if (c.blocksError == nullptr) {
        const BigInteger fromBlocks(c.blocks.data(), BigInteger::Index(c.blocks.size()), c.sign);
        const BigInteger fromMag(mag, c.sign);
        EXPECT_EQ(fromBlocks.getSign(), c.expectedSign);
        EXPECT_EQ(fromBlocks.getMagnitude(), mag);
        EXPECT_EQ(fromMag.getSign(), c.expectedSign);
        EXPECT_EQ(fromMag, fromBlocks);
    } else {
        // The temporaries exist only to throw. Each constructor names its own signature in the
        // text, so two messages are checked.
        EXPECT_EQ(ThrownText([&] {
                      BigInteger(c.blocks.data(), BigInteger::Index(c.blocks.size()), c.sign);
                  }),
                  c.blocksError);
        EXPECT_EQ(ThrownText([&] { BigInteger(mag, c.sign); }), c.magnitudeError);
    }
}

INSTANTIATE_TEST_SUITE_P(BigIntegerSigns, BigIntegerSignTest, ::testing::ValuesIn(kSignCases));

// INT_MIN, LONG_MIN and SHRT_MIN have magnitudes one past their type's maximum: 2^31, 2^63 and
// 2^15. Construction and the to* conversions must handle them without overflow.
TEST(BigIntegerTest, ConstructsFromPrimitivesIncludingTheMostNegative) {
    EXPECT_EQ(BigInteger(INT_MIN).getSign(), BigInteger::negative);
    EXPECT_EQ(BigInteger(INT_MIN).getMagnitude(), BigUnsigned(2147483648UL));
    EXPECT_EQ(BigInteger(LONG_MIN).getMagnitude(), BigUnsigned(1UL << 63));
    EXPECT_EQ(BigInteger(short(SHRT_MIN)).getMagnitude(), BigUnsigned(32768));
    EXPECT_EQ(BigInteger(0).getSign(), BigInteger::zero);
    EXPECT_EQ(BigInteger(0UL).getSign(), BigInteger::zero);
    EXPECT_EQ(BigInteger(kMax).getMagnitude(), BigUnsigned(kMax));
    EXPECT_EQ(BigInteger(BigUnsigned()).getSign(), BigInteger::zero);
    EXPECT_EQ(BigInteger(BigUnsigned(3)).getSign(), BigInteger::positive);

    EXPECT_EQ(BigInteger(INT_MIN).toInt(), INT_MIN);
    EXPECT_EQ(BigInteger(LONG_MIN).toLong(), LONG_MIN);
    EXPECT_EQ(BigInteger(short(SHRT_MIN)).toShort(), SHRT_MIN);
    EXPECT_EQ(BigInteger(LONG_MAX).toLong(), LONG_MAX);
    EXPECT_EQ(BigInteger(kMax).toUnsignedLong(), kMax);
    EXPECT_EQ(BigInteger(UINT_MAX).toUnsignedInt(), UINT_MAX);
    EXPECT_EQ(BigInteger((unsigned short)USHRT_MAX).toUnsignedShort(), USHRT_MAX);
    EXPECT_EQ(BigInteger(-1).toLong(), -1);
    EXPECT_EQ(BigInteger().toUnsignedShort(), 0);
}

// `name` becomes the test name suffix, and `call` runs the operation that must throw `message`.
struct ErrorCase {
    const char* name;
    std::function<void()> call;
    const char* message;
};

const char kTooBig[] = "BigInteger::to<Primitive>: Value is too big to fit in the requested type";
const char kNegative[] =
    "BigInteger::to<Primitive>: Cannot convert a negative integer to an unsigned type";

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Each bound sits one past its type's range, for example 2^63 for long and -2^31 - 1 for int.
// SignedTwoBlocks is -2^64, a magnitude of two blocks. NegativeToUnsignedShort expects the
// negative-sign message even though the magnitude is also too big.
const ErrorCase kErrorCases[] = {
    {"LongAboveMax", [] { BigInteger(1UL << 63).toLong(); }, kTooBig},
    {"LongBelowMin", [] { (BigInteger(LONG_MIN) - 1).toLong(); }, kTooBig},
    {"IntAboveMax", [] { BigInteger(2147483648UL).toInt(); }, kTooBig},
    {"IntBelowMin", [] { BigInteger(-2147483649L).toInt(); }, kTooBig},
    {"ShortAboveMax", [] { BigInteger(32768).toShort(); }, kTooBig},
    {"ShortBelowMin", [] { BigInteger(-32769).toShort(); }, kTooBig},
    {"SignedTwoBlocks", [] { (-(BigInteger(kMax) + 1)).toLong(); }, kTooBig},
    {"UnsignedLongTwoBlocks", [] { (BigInteger(kMax) + 1).toUnsignedLong(); }, kTooBig},
    {"UnsignedIntAboveMax", [] { BigInteger(0x100000000L).toUnsignedInt(); }, kTooBig},
    {"UnsignedShortAboveMax", [] { BigInteger(65536).toUnsignedShort(); }, kTooBig},
    {"NegativeToUnsignedLong", [] { BigInteger(-1).toUnsignedLong(); }, kNegative},
    {"NegativeToUnsignedInt", [] { BigInteger(-5).toUnsignedInt(); }, kNegative},
    {"NegativeToUnsignedShort", [] { BigInteger(LONG_MIN).toUnsignedShort(); }, kNegative},
    {"QuotientIntoRemainder",
     [] {
         // x is both the dividend that receives the remainder and the quotient argument, which is
         // the rejected aliasing.
         BigInteger x = 7;
         x.divideWithRemainder(2, x);
     },
     "BigInteger::divideWithRemainder: Cannot write quotient and remainder into the same "
     "variable"},
    {"DivideByZero", [] { BigInteger(-4) / BigInteger(); },
     "BigInteger::operator /: division by zero"},
    {"ModuloByZero", [] { BigInteger(-4) % BigInteger(); },
     "BigInteger::operator %: division by zero"},
};

class BigIntegerErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BigIntegerErrorTest, ThrowsTheText) {
    EXPECT_EQ(ThrownText(GetParam().call), GetParam().message);
}

// gtest requires generated names to be unique and built from letters, digits and underscores. The
// names in the table follow that rule.
INSTANTIATE_TEST_SUITE_P(BigIntegerErrors, BigIntegerErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// Signed arithmetic against __int128 for values of magnitude below 2^126.
TEST(BigIntegerTest, ArithmeticMatchesInt128) {
    // The fixed seed makes every run draw the same 20000 pairs.
    std::mt19937_64 rng(1234);
    for (int n = 0; n < 20000; ++n) {
        // Magnitudes below 2^126 keep a + b and a - b below 2^127, so the S128 reference never
        // overflows.
        const S128 a = S128(RandomU128(rng, 126)) * ((rng() & 1) ? -1 : 1);
        const S128 b = S128(RandomU128(rng, 126)) * ((rng() & 1) ? -1 : 1);
        const BigInteger x = FromS128(a), y = FromS128(b);
        SCOPED_TRACE(S128ToDecimal(a) + " and " + S128ToDecimal(b));

        EXPECT_EQ(ToS128(x + y), a + b);
        EXPECT_EQ(ToS128(x - y), a - b);
        EXPECT_EQ(ToS128(-x), -a);
        EXPECT_EQ(x < y, a < b);
        EXPECT_EQ(x == y, a == b);
        EXPECT_EQ(x.compareTo(y), a < b   ? BigInteger::less
                                  : a > b ? BigInteger::greater
                                          : BigInteger::equal);
        // A product of values below 2^p and 2^q is below 2^(p+q). With p + q at most 127 the
        // product fits in S128, so larger pairs skip the multiply check.
        if (x.getMagnitude().bitLength() + y.getMagnitude().bitLength() <= 127) {
            EXPECT_EQ(ToS128(x * y), a * b);
        }
        if (b != 0) {
            const auto expected = FloorDivide(a, b);
            // r starts as the dividend. divideWithRemainder leaves the floor remainder in r and
            // writes the quotient into q.
            BigInteger r(x), q;
            r.divideWithRemainder(y, q);
            EXPECT_EQ(ToS128(q), expected.first);
            EXPECT_EQ(ToS128(r), expected.second);
            EXPECT_EQ(ToS128(x / y), expected.first);
            EXPECT_EQ(ToS128(x % y), expected.second);
        }
        BigInteger inc(x), dec(x);
        ++inc;
        --dec;
        EXPECT_EQ(ToS128(inc), a + 1);
        EXPECT_EQ(ToS128(dec), a - 1);
    }
}

// Every listed result is mathematically zero. For example, 3 / -7 floors to -1 and +1 gives 0, and
// -10 % 5 is 0. None may keep a sign.
TEST(BigIntegerTest, ResultsNeverCarryASignWithZeroMagnitude) {
    const BigInteger five(5), minusFive(-5);
    for (const BigInteger& r :
         {five + minusFive, minusFive - minusFive, five * BigInteger(), minusFive * BigInteger(),
          -BigInteger(), BigInteger(-10) % BigInteger(5), BigInteger(3) / BigInteger(-7) + 1}) {
        EXPECT_EQ(r.getSign(), BigInteger::zero);
        EXPECT_TRUE(r.getMagnitude().isZero());
    }
}

// Increment and decrement must move the sign through zero. The postfix forms return the value from
// before the step.
TEST(BigIntegerTest, IncrementAndDecrementCrossZero) {
    BigInteger x(-1);
    EXPECT_EQ((++x).getSign(), BigInteger::zero);
    EXPECT_EQ((++x).getSign(), BigInteger::positive);
    EXPECT_EQ(x, BigInteger(1));
    EXPECT_EQ((--x).getSign(), BigInteger::zero);
    EXPECT_EQ((--x).getSign(), BigInteger::negative);
    EXPECT_EQ(x, BigInteger(-1));
    EXPECT_EQ(x++, BigInteger(-1));
    EXPECT_EQ(x--, BigInteger(0));
    EXPECT_EQ(x, BigInteger(-1));

    // ++ takes -2^64 down to a one-block magnitude, 2^64 - 1. Two decrements reach -(2^64 + 1),
    // whose magnitude spans two blocks again.
    BigInteger edge = -(BigInteger(kMax) + 1);  // -2^64
    ++edge;
    EXPECT_EQ(edge, -BigInteger(kMax));
    --edge;
    --edge;
    EXPECT_EQ(edge.getMagnitude().getLength(), 2u);
}

// Unlike / and %, divideWithRemainder does not throw on a zero divisor. The quotient is set to
// zero and the remainder keeps the dividend.
TEST(BigIntegerTest, DivisionByZeroQuotientZeroRemainderUnchanged) {
    BigInteger r(-17), q(99);
    r.divideWithRemainder(BigInteger(), q);
    EXPECT_EQ(r, BigInteger(-17));
    EXPECT_EQ(q.getSign(), BigInteger::zero);

    // Divisor and quotient the same object.
    BigInteger rest(-7), d(2);
    // The divisor may be the quotient object. -7 floor-divided by 2 gives quotient -4 and
    // remainder 1.
    rest.divideWithRemainder(d, d);
    EXPECT_EQ(d, BigInteger(-4));
    EXPECT_EQ(rest, BigInteger(1));
}

TEST(BigIntegerTest, OrdersBySignThenMagnitude) {
    // Ascending; multi-block values on both sides of zero.
    const BigInteger two64 = BigInteger(kMax) + 1;
    // kMax / 2 is 2^63 - 1. The values span one to three blocks on each side of zero.
    const std::vector<BigInteger> sorted = {-(two64 * two64), -two64,       -BigInteger(kMax / 2),
                                            BigInteger(-1),   BigInteger(), BigInteger(1),
                                            BigInteger(kMax), two64,        two64 * two64};
    // Every ordered pair is compared. The expected result comes only from the two positions in the
    // ascending list.
    for (size_t i = 0; i < sorted.size(); ++i) {
        for (size_t j = 0; j < sorted.size(); ++j) {
            const BigInteger::CmpRes expected =
                i < j ? BigInteger::less : (i > j ? BigInteger::greater : BigInteger::equal);
            EXPECT_EQ(sorted[i].compareTo(sorted[j]), expected) << i << " " << j;
            EXPECT_EQ(sorted[i] == sorted[j], i == j);
        }
    }
}

TEST(BigIntegerTest, AssignmentCopiesAndMoveLeavesZero) {
    BigInteger a = -(BigInteger(kMax) + 1);
    BigInteger b(3);
    b = a;
    EXPECT_EQ(b, a);
    // Self-assignment must leave the two-block value intact.
    b = b;
    EXPECT_EQ(b, a);
    BigInteger c(std::move(b));
    EXPECT_EQ(c, a);
    // A moved-from BigInteger is left as zero, with a zero sign and an empty magnitude.
    EXPECT_EQ(b.getSign(), BigInteger::zero);
    EXPECT_TRUE(b.getMagnitude().isZero());
    b = std::move(c);
    EXPECT_EQ(b, a);
    EXPECT_EQ(c.getSign(), BigInteger::zero);
    EXPECT_EQ(c, BigInteger());
}

// Each call passes the result object as one or both operands. For example, x + x with x = -6 gives
// -12, and y divided by itself leaves remainder 0 in y and quotient 1 in x.
TEST(BigIntegerTest, OperandsMayBeTheResult) {
    BigInteger x(-6);
    x.add(x, x);
    EXPECT_EQ(x, BigInteger(-12));
    x.subtract(x, x);
    EXPECT_TRUE(x.isZero());
    BigInteger y(-3);
    y.multiply(y, y);
    EXPECT_EQ(y, BigInteger(9));
    y.negate(y);
    EXPECT_EQ(y, BigInteger(-9));
    y.divideWithRemainder(y, x);
    EXPECT_TRUE(y.isZero());
    EXPECT_EQ(x, BigInteger(1));
}

}  // namespace
