/*
 * Checks the arbitrary-precision unsigned integer type against two references: native unsigned
 * 128-bit arithmetic for values that fit, and OpenSSL BIGNUMs for operands of many blocks.
 * Hand-chosen block lists, always written lowest block first, pin carries, borrows, shifts and the
 * add-back step of long division to exact results. A table of failing calls pins the exact text of
 * each exception. Two helpers convert between block lists and numbers; because construction drops
 * high zero blocks, BlocksOf gives an empty vector for zero. Further tests cover operands that are
 * also the result, conversions to primitives at their limits, bit and block access, capacity after
 * copying, and comparison.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "BigNumTestUtil.h"
#include "crypto/BigIntegerUtils.h"
#include "crypto/BigUnsigned.h"
#include "support/OpenSslHandles.h"

using namespace bigtest;

namespace {

typedef BigUnsigned::Blk Blk;
// All bits of one block set. The cases below take a block to be 64 bits wide: 1UL << 63 is its top
// bit, and Blocks({0, 1}) has 65 bits.
const Blk kMax = ~0UL;

// Builds a number from blocks given lowest first; the vector is taken by value so that brace lists
// can be passed directly.
BigUnsigned Blocks(std::vector<Blk> blocks) {
    return BigUnsigned(blocks.data(), BigUnsigned::Index(blocks.size()));
}

// Reads the blocks back up to getLength, lowest first, so only the trimmed form is seen and zero
// gives an empty vector.
std::vector<Blk> BlocksOf(const BigUnsigned& x) {
    std::vector<Blk> blocks;
    for (BigUnsigned::Index i = 0; i < x.getLength(); ++i) blocks.push_back(x.getBlock(i));
    return blocks;
}

// High zero blocks are dropped, but zero blocks below the top one stay, as the middle 0 in {5, 0,
// 7} shows; a null pointer with length 0 gives zero.
TEST(BigUnsignedTest, DropsHighOrderZeroBlocks) {
    EXPECT_EQ(Blocks({0, 0, 0}).getLength(), 0u);
    EXPECT_TRUE(Blocks({0, 0}).isZero());
    EXPECT_EQ(BlocksOf(Blocks({5, 0, 7, 0, 0})), (std::vector<Blk>{5, 0, 7}));
    EXPECT_EQ(BigUnsigned(nullptr, 0).getLength(), 0u);
    EXPECT_EQ(Blocks({1, 0}), BigUnsigned(1));
}

// Every operation against unsigned __int128 for random values below 2^127, so that sums
// and the products checked fit.
TEST(BigUnsignedTest, ArithmeticMatchesInt128) {
    // The fixed seed makes every run draw the same operands, and SCOPED_TRACE prints the failing
    // pair in decimal.
    std::mt19937_64 rng(20240229);
    for (int n = 0; n < 20000; ++n) {
        const U128 a = RandomU128(rng, 127);
        const U128 b = RandomU128(rng, 127);
        const BigUnsigned x = FromU128(a);
        const BigUnsigned y = FromU128(b);
        SCOPED_TRACE(U128ToDecimal(a) + " and " + U128ToDecimal(b));

        EXPECT_EQ(ToU128(x + y), a + b);
        EXPECT_EQ(x < y, a < b);
        EXPECT_EQ(x == y, a == b);
        // Subtraction is always taken as larger minus smaller, because an unsigned result below
        // zero throws.
        EXPECT_EQ(ToU128(a >= b ? x - y : y - x), a >= b ? a - b : b - a);
        EXPECT_EQ(ToU128(x & y), a & b);
        EXPECT_EQ(ToU128(x | y), a | b);
        EXPECT_EQ(ToU128(x ^ y), a ^ b);

        // Below 2^63 times below 2^64 always fits.
        const U128 high = a >> 64, low = b & kMax;
        EXPECT_EQ(ToU128(FromU128(high) * FromU128(low)), high * low);
        // A product of an m-bit and an n-bit number has at most m + n bits, so it is compared only
        // when that sum is at most 128; for example, 100 and 28 bits pass, but 100 and 29 bits may
        // not.
        if (x.bitLength() + y.bitLength() <= 128) {
            EXPECT_EQ(ToU128(x * y), a * b);
        }

        if (b != 0) {
            // r starts as the dividend and ends as the remainder, while q receives the quotient;
            // the in-place form and the / and % operators must give the same answers.
            BigUnsigned r(x), q;
            r.divideWithRemainder(y, q);
            EXPECT_EQ(ToU128(q), a / b);
            EXPECT_EQ(ToU128(r), a % b);
            EXPECT_EQ(ToU128(x / y), a / b);
            EXPECT_EQ(ToU128(x % y), a % b);
        }

        // s runs from 0 to 127. A left shift by -s must equal a right shift by s. The left shift
        // is tried on a value whose low s bits are cleared, so the result stays below 2^127. The
        // trailing << s adds s to the failure message.
        const int s = int(rng() % 128);
        EXPECT_EQ(ToU128(x >> s), a >> s);
        EXPECT_EQ(ToU128(x << -s), a >> s);
        EXPECT_EQ(ToU128(FromU128(a >> s) << s), (a >> s) << s) << s;

        // Increment and decrement are checked on copies; decrement is skipped at zero, where it
        // throws.
        BigUnsigned inc(x);
        ++inc;
        EXPECT_EQ(ToU128(inc), a + 1);
        if (a != 0) {
            BigUnsigned dec(x);
            --dec;
            EXPECT_EQ(ToU128(dec), a - 1);
        }
    }
}

// Large operands against OpenSSL, with blocks that force carries, borrows and the
// correction steps of long division.
TEST(BigUnsignedTest, MultiBlockArithmeticMatchesOpenSsl) {
    std::mt19937_64 rng(7);
    // One BN_CTX serves every multiplication and division in the loop; expected is overwritten by
    // each OpenSSL call before it is compared.
    OpenSsl::BnCtxPtr ctx(BN_CTX_new());
    for (int n = 0; n < 3000; ++n) {
        const BigUnsigned x = RandomPatterned(rng, 12);
        const BigUnsigned y = RandomPatterned(rng, 7);
        const OpenSsl::BignumPtr a = ToBn(x), b = ToBn(y);
        OpenSsl::BignumPtr expected(BN_new());

        BN_add(expected.get(), a.get(), b.get());
        EXPECT_EQ(x + y, FromBn(expected.get()));
        BN_mul(expected.get(), a.get(), b.get(), ctx.get());
        EXPECT_EQ(x * y, FromBn(expected.get()));
        // Subtraction is compared only when x >= y, since a negative result throws instead of
        // wrapping.
        if (BN_cmp(a.get(), b.get()) >= 0) {
            BN_sub(expected.get(), a.get(), b.get());
            EXPECT_EQ(x - y, FromBn(expected.get()));
        }
        // compareTo must return the very values BN_cmp does, so less, equal and greater correspond
        // to -1, 0 and 1.
        EXPECT_EQ(x.compareTo(y), BN_cmp(a.get(), b.get()));

        if (!y.isZero()) {
            OpenSsl::BignumPtr q(BN_new()), r(BN_new());
            BN_div(q.get(), r.get(), a.get(), b.get(), ctx.get());
            BigUnsigned rest(x), quotient;
            rest.divideWithRemainder(y, quotient);
            EXPECT_EQ(quotient, FromBn(q.get()));
            EXPECT_EQ(rest, FromBn(r.get()));
        }

        // Shifts of up to 299 bits mix whole-block moves with a partial block; for example, 130 is
        // two blocks and 2 bits.
        const int s = int(rng() % 300);
        BN_lshift(expected.get(), a.get(), s);
        EXPECT_EQ(x << s, FromBn(expected.get()));
        BN_rshift(expected.get(), a.get(), s);
        EXPECT_EQ(x >> s, FromBn(expected.get()));
    }
}

// Dividend and divisor as block lists, lowest first.
struct DivisionCase {
    std::vector<Blk> dividend;
    std::vector<Blk> divisor;
};

// Operands under which the first quotient estimate is too large and the divisor has to
// be added back.
void PrintTo(const DivisionCase& c, std::ostream* os) {
    *os << Blocks(c.dividend) << " / " << Blocks(c.divisor);
}

// No results are written out here; MatchesOpenSsl checks each quotient and remainder against
// BN_div.
const DivisionCase kDivisionCases[] = {
    {{0, kMax - 1, 1UL << 63}, {kMax, 1UL << 63}},
    {{3, 0, 1UL << 63}, {1, 0, 1UL << 61}},
    {{0, kMax - 1, 0, 1UL << 63}, {kMax, 0, 1UL << 63}},
    {{kMax, kMax, kMax, kMax}, {kMax, kMax}},
    {{0, 0, 0, 1}, {1, 1}},
};

class BigUnsignedDivisionTest : public ::testing::TestWithParam<DivisionCase> {};

TEST_P(BigUnsignedDivisionTest, MatchesOpenSsl) {
    const BigUnsigned x = Blocks(GetParam().dividend);
    const BigUnsigned y = Blocks(GetParam().divisor);
    OpenSsl::BnCtxPtr ctx(BN_CTX_new());
    OpenSsl::BignumPtr q(BN_new()), r(BN_new());
    BN_div(q.get(), r.get(), ToBn(x).get(), ToBn(y).get(), ctx.get());
    BigUnsigned rest(x), quotient;
    rest.divideWithRemainder(y, quotient);
    EXPECT_EQ(quotient, FromBn(q.get()));
    EXPECT_EQ(rest, FromBn(r.get()));
}

INSTANTIATE_TEST_SUITE_P(BigUnsignedAddBack, BigUnsignedDivisionTest,
                         ::testing::ValuesIn(kDivisionCases));

// A named computation with the exact blocks it must produce, lowest first, where an empty list
// means zero. compute is a function so that each case runs inside its own test.
struct CarryCase {
    const char* name;
    std::function<BigUnsigned()> compute;
    std::vector<Blk> expected;
};

void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }

const CarryCase kCarryCases[] = {
    {"AddCarriesIntoNewBlock", [] { return Blocks({kMax}) + 1; }, {0, 1}},
    {"AddCarriesThroughBlocks",
     [] {
         return Blocks({kMax, kMax, 5}) + 1;
     },
     {0, 0, 6}},
    {"AddIsCommutativeOverLengths",
     [] {
         return BigUnsigned(1) + Blocks({kMax, kMax});
     },
     {0, 0, 1}},
    {"SubtractBorrowsThroughBlocks",
     [] {
         // 2^128 - 1 borrows through both zero blocks, leaving two full blocks and dropping the
         // emptied top one.
         return Blocks({0, 0, 1}) - 1;
     },
     {kMax, kMax}},
    {"SubtractToZero",
     [] {
         return Blocks({3, 4}) - Blocks({3, 4});
     },
     {}},
    {"IncrementGrows",
     [] {
         return ++Blocks({kMax, kMax});
     },
     {0, 0, 1}},
    {"IncrementZero", [] { return ++BigUnsigned(); }, {1}},
    {"DecrementShrinks",
     [] {
         return --Blocks({0, 1});
     },
     {kMax}},
    {"DecrementBorrows",
     [] {
         // 2 * 2^128 - 1 borrows through both low blocks and lowers the top block from 2 to 1.
         return --Blocks({0, 0, 2});
     },
     {kMax, kMax, 1}},
    {"MultiplyFullBlocks",
     [] {
         // (2^128 - 1)^2 = 2^256 - 2^129 + 1. Block 0 holds the +1 and block 1 is 0, while blocks
         // 2 and 3 hold 2^128 - 2, which is kMax - 1 followed by kMax.
         return Blocks({kMax, kMax}) * Blocks({kMax, kMax});
     },
     {1, 0, kMax - 1, kMax}},
    {"MultiplyByZero",
     [] {
         return Blocks({kMax, 9}) * 0;
     },
     {}},
    {"ShiftLeftAcrossBlocks", [] { return Blocks({1UL << 63}) << 1; }, {0, 1}},
    {"ShiftLeftWholeBlocks", [] { return BigUnsigned(3) << 128; }, {0, 0, 3}},
    {"ShiftRightAcrossBlocks",
     [] {
         return Blocks({0, 1}) >> 1;
     },
     {1UL << 63}},
    {"ShiftRightBeyondLength",
     [] {
         return Blocks({kMax, kMax}) >> 128;
     },
     {}},
    {"NegativeShiftLeftShiftsRight",
     [] {
         // {0, 4} is 4 * 2^64 = 2^66, and a left shift by -66 moves it back down to 1.
         return Blocks({0, 4}) << -66;
     },
     {1}},
    {"NegativeShiftRightShiftsLeft", [] { return BigUnsigned(1) >> -64; }, {0, 1}},
    {"AndDropsHighBlocks",
     [] {
         // The high blocks 1 and 2 share no bit, so the result is trimmed to one block.
         return Blocks({kMax, 1}) & Blocks({6, 2});
     },
     {6}},
    {"OrKeepsLongerOperand",
     [] {
         return BigUnsigned(1) | Blocks({0, 0, 8});
     },
     {1, 0, 8}},
    {"XorCancelsHighBlocks",
     [] {
         return Blocks({1, 7}) ^ Blocks({2, 7});
     },
     {3}},
    {"DivideSingleBlockDivisor",
     [] {
         // 2^128 = 3 * q + 1, where q has the bit pattern 0101… over 128 bits; so the quotient
         // fills two blocks, and the remainder in the next case is 1.
         return Blocks({0, 0, 1}) / 3;
     },
     {0x5555555555555555UL, 0x5555555555555555UL}},
    {"RemainderSingleBlockDivisor",
     [] {
         return Blocks({0, 0, 1}) % 3;
     },
     {1}},
    {"DivideSmallerDividend",
     [] {
         // 5 is below 2^64, so the quotient is zero.
         return Blocks({5}) / Blocks({0, 1});
     },
     {}},
};

class BigUnsignedCarryTest : public ::testing::TestWithParam<CarryCase> {};

TEST_P(BigUnsignedCarryTest, GivesTheBlocks) {
    const BigUnsigned result = GetParam().compute();
    EXPECT_EQ(BlocksOf(result), GetParam().expected);
}

// Case names become test names, so each one must be distinct and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(BigUnsignedBlocks, BigUnsignedCarryTest, ::testing::ValuesIn(kCarryCases),
                         [](const ::testing::TestParamInfo<CarryCase>& info) {
                             return std::string(info.param.name);
                         });

// Each call uses the target as both operands. Doubling {kMax, 3} carries 1 out of the low block,
// giving {kMax - 1, 7}. Shifting {1, 1} left by 65 gives 2^129 + 2^65, that is {0, 2, 2}.
TEST(BigUnsignedTest, OperandsMayBeTheResult) {
    BigUnsigned x = Blocks({kMax, 3});
    x.add(x, x);
    EXPECT_EQ(BlocksOf(x), (std::vector<Blk>{kMax - 1, 7}));
    x.multiply(x, x);
    EXPECT_EQ(x, Blocks({kMax - 1, 7}) * Blocks({kMax - 1, 7}));
    BigUnsigned y = Blocks({1, 1});
    y.subtract(y, y);
    EXPECT_TRUE(y.isZero());
    BigUnsigned z = Blocks({1, 1});
    z.bitShiftLeft(z, 65);
    EXPECT_EQ(BlocksOf(z), (std::vector<Blk>{0, 2, 2}));
}

// x divided by itself leaves remainder 0 and quotient 1. Dividing 100 by 7 puts 14 into d and
// leaves 2 in r. A zero divisor throws nothing here: the dividend stays as the remainder and the
// quotient becomes zero.
TEST(BigUnsignedTest, DivideWithRemainderHandlesAliasesAndZero) {
    BigUnsigned x = Blocks({7, 9});
    BigUnsigned q = 99;
    x.divideWithRemainder(x, q);
    EXPECT_TRUE(x.isZero());
    EXPECT_EQ(q, BigUnsigned(1));

    // Divisor and quotient the same object: the divisor is read before it is overwritten.
    BigUnsigned r = 100;
    BigUnsigned d = 7;
    r.divideWithRemainder(d, d);
    EXPECT_EQ(r, BigUnsigned(2));
    EXPECT_EQ(d, BigUnsigned(14));

    BigUnsigned keep = Blocks({5, 6});
    BigUnsigned quotient = 3;
    keep.divideWithRemainder(BigUnsigned(), quotient);
    EXPECT_EQ(keep, Blocks({5, 6}));
    EXPECT_TRUE(quotient.isZero());
}

// A call that must throw and the exact text it must throw. Conversions to unsigned types word the
// message as to<Primitive> and conversions to signed types as to(Primitive); both wordings are
// pinned.
struct ErrorCase {
    const char* name;
    std::function<void()> call;
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

const ErrorCase kErrorCases[] = {
    {"SubtractLargerLonger",
     [] {
         Blocks({1}) - Blocks({0, 1});
     },
     "BigUnsigned::subtract: Negative result in unsigned calculation"},
    {"SubtractLargerSameLength",
     [] {
         Blocks({1, 5}) - Blocks({2, 5});
     },
     "BigUnsigned::subtract: Negative result in unsigned calculation"},
    {"DecrementZero", [] { --BigUnsigned(); },
     "BigUnsigned::operator --(): Cannot decrement an unsigned zero"},
    {"PostDecrementZero",
     [] {
         BigUnsigned z;
         z--;
     },
     "BigUnsigned::operator --(): Cannot decrement an unsigned zero"},
    {"QuotientIntoRemainder",
     [] {
         BigUnsigned x = 5;
         x.divideWithRemainder(2, x);
     },
     "BigUnsigned::divideWithRemainder: Cannot write quotient and remainder into the same "
     "variable"},
    {"ShiftLeftIntMin", [] { BigUnsigned(1) << INT_MIN; },
     "BigUnsigned::bitShiftLeft: Pathological shift amount not implemented"},
    {"ShiftRightIntMin", [] { BigUnsigned(1) >> INT_MIN; },
     "BigUnsigned::bitShiftRight: Pathological shift amount not implemented"},
    {"ConstructFromNegativeInt", [] { BigUnsigned x(-1); },
     "BigUnsigned constructor: Cannot construct a BigUnsigned from a negative number"},
    {"ConstructFromNegativeLong", [] { BigUnsigned x(LONG_MIN); },
     "BigUnsigned constructor: Cannot construct a BigUnsigned from a negative number"},
    {"ConstructFromNegativeShort", [] { BigUnsigned x(short(-5)); },
     "BigUnsigned constructor: Cannot construct a BigUnsigned from a negative number"},
    {"DivideByZero", [] { BigUnsigned(1) / BigUnsigned(); },
     "BigUnsigned::operator /: division by zero"},
    {"ModuloByZero", [] { BigUnsigned(1) % BigUnsigned(); },
     "BigUnsigned::operator %: division by zero"},
    {"DivideAssignByZero",
     [] {
         BigUnsigned x = 1;
         x /= 0;
     },
     "BigUnsigned::operator /: division by zero"},
    {"ModuloAssignByZero",
     [] {
         BigUnsigned x = 1;
         x %= 0;
     },
     "BigUnsigned::operator %: division by zero"},
    // Index 2^32 - 1 + 1 would wrap to 0 and write outside the array.
    {"SetBlockAtLastIndex",
     [] {
         BigUnsigned x;
         x.setBlock(UINT_MAX, 1);
     },
     "BigUnsigned::setBlock: Block index too large"},
    {"ToUnsignedLongTwoBlocks",
     [] {
         Blocks({0, 1}).toUnsignedLong();
     },
     "BigUnsigned::to<Primitive>: Value is too big to fit in the requested type"},
    {"ToUnsignedIntAboveMax", [] { BigUnsigned(0x100000000UL).toUnsignedInt(); },
     "BigUnsigned::to<Primitive>: Value is too big to fit in the requested type"},
    {"ToUnsignedShortAboveMax", [] { BigUnsigned(65536).toUnsignedShort(); },
     "BigUnsigned::to<Primitive>: Value is too big to fit in the requested type"},
    {"ToLongTopBit", [] { BigUnsigned(1UL << 63).toLong(); },
     "BigUnsigned::to(Primitive): Value is too big to fit in the requested type"},
    {"ToLongTwoBlocks",
     [] {
         Blocks({0, 1}).toLong();
     },
     "BigUnsigned::to(Primitive): Value is too big to fit in the requested type"},
    {"ToIntAboveMax", [] { BigUnsigned(0x80000000UL).toInt(); },
     "BigUnsigned::to(Primitive): Value is too big to fit in the requested type"},
    {"ToIntAllOnes", [] { BigUnsigned(kMax).toInt(); },
     "BigUnsigned::to(Primitive): Value is too big to fit in the requested type"},
    {"ToShortAboveMax", [] { BigUnsigned(32768).toShort(); },
     "BigUnsigned::to(Primitive): Value is too big to fit in the requested type"},
};

class BigUnsignedErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BigUnsignedErrorTest, ThrowsTheText) {
    // ThrownText gives the exception's text, or "<nothing thrown>" as used below, so a call that
    // does not throw fails by comparing that text.
    EXPECT_EQ(ThrownText(GetParam().call), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(BigUnsignedErrors, BigUnsignedErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// Each failing call must throw before it modifies the target. x keeps {4, 4} after a negative
// subtraction, after a quotient aliased onto the remainder, and after an out-of-range setBlock.
TEST(BigUnsignedTest, FailedOperationLeavesTheTargetUnchanged) {
    BigUnsigned x = Blocks({4, 4});
    EXPECT_NE(ThrownText([&] { x.subtract(BigUnsigned(1), Blocks({0, 1})); }), "<nothing thrown>");
    EXPECT_EQ(x, Blocks({4, 4}));
    EXPECT_NE(ThrownText([&] { x -= Blocks({5, 4}); }), "<nothing thrown>");
    EXPECT_EQ(x, Blocks({4, 4}));
    EXPECT_NE(ThrownText([&] { x.divideWithRemainder(3, x); }), "<nothing thrown>");
    EXPECT_EQ(x, Blocks({4, 4}));
    EXPECT_NE(ThrownText([&] { x.setBlock(UINT_MAX, 1); }), "<nothing thrown>");
    EXPECT_EQ(x, Blocks({4, 4}));
}

// Each conversion succeeds at exactly the largest value of its type; the error table above holds
// the first values that fail.
TEST(BigUnsignedTest, ConvertsToPrimitivesAtTheirLimits) {
    EXPECT_EQ(BigUnsigned().toUnsignedLong(), 0u);
    EXPECT_EQ(BigUnsigned().toShort(), 0);
    EXPECT_EQ(BigUnsigned(kMax).toUnsignedLong(), kMax);
    EXPECT_EQ(BigUnsigned(LONG_MAX).toLong(), LONG_MAX);
    EXPECT_EQ(BigUnsigned(UINT_MAX).toUnsignedInt(), UINT_MAX);
    EXPECT_EQ(BigUnsigned(INT_MAX).toInt(), INT_MAX);
    EXPECT_EQ(BigUnsigned((unsigned short)USHRT_MAX).toUnsignedShort(), USHRT_MAX);
    EXPECT_EQ(BigUnsigned(short(SHRT_MAX)).toShort(), SHRT_MAX);
}

// getBlock reads 0 beyond the length. A top block of 9 at index 2 gives 2 * 64 + 4 = 132 bits.
// Clearing that block trims the number back to zero. Setting bit 200 grows it to four blocks and
// 201 bits.
TEST(BigUnsignedTest, BlockAndBitAccess) {
    BigUnsigned x;
    EXPECT_EQ(x.bitLength(), 0u);
    EXPECT_EQ(x.getBlock(5), 0u);
    x.setBlock(2, 9);
    EXPECT_EQ(BlocksOf(x), (std::vector<Blk>{0, 0, 9}));
    EXPECT_EQ(x.bitLength(), 132u);
    x.setBlock(2, 0);  // the top block cleared: the number shrinks
    EXPECT_TRUE(x.isZero());
    x.setBlock(UINT_MAX, 0);  // a zero block beyond the end changes nothing
    EXPECT_TRUE(x.isZero());

    x.setBit(200, true);
    EXPECT_EQ(x.bitLength(), 201u);
    EXPECT_TRUE(x.getBit(200));
    EXPECT_FALSE(x.getBit(199));
    EXPECT_FALSE(x.getBit(100000));
    x.setBit(0, true);
    x.setBit(200, false);
    EXPECT_EQ(BlocksOf(x), (std::vector<Blk>{1}));
    EXPECT_EQ(BigUnsigned(kMax).bitLength(), 64u);
    EXPECT_EQ(Blocks({0, 1}).bitLength(), 65u);
}

// A copy allocates only the source's length. Assigning a shorter value into a larger object keeps
// its four-block capacity. Self-assignment must leave the blocks intact.
TEST(BigUnsignedTest, CopyTakesExactCapacityAssignmentKeepsALargerOne) {
    BigUnsigned big = Blocks({1, 2, 3, 4});
    const BigUnsigned small = Blocks({5});
    const BigUnsigned copy(small);
    EXPECT_EQ(copy.getCapacity(), 1u);
    big = small;
    EXPECT_EQ(big, small);
    EXPECT_EQ(big.getCapacity(), 4u);
    // Comparison ignores the spare capacity.
    EXPECT_EQ(big.compareTo(copy), BigUnsigned::equal);
    BigUnsigned grown = small;
    grown = Blocks({1, 2, 3});
    EXPECT_EQ(BlocksOf(grown), (std::vector<Blk>{1, 2, 3}));
    grown = grown;
    EXPECT_EQ(BlocksOf(grown), (std::vector<Blk>{1, 2, 3}));
}

// Length decides first, so a one-block number is below any two-block one. At equal length the top
// differing block decides. A trailing zero block is dropped at construction, so {1, 2, 0} equals
// {1, 2}.
TEST(BigUnsignedTest, ComparesByLengthThenFromTheTopBlock) {
    EXPECT_EQ(Blocks({kMax}).compareTo(Blocks({0, 1})), BigUnsigned::less);
    EXPECT_EQ(Blocks({0, 2}).compareTo(Blocks({kMax, 1})), BigUnsigned::greater);
    EXPECT_EQ(Blocks({1, 2}).compareTo(Blocks({1, 2, 0})), BigUnsigned::equal);
    EXPECT_EQ(BigUnsigned().compareTo(0), BigUnsigned::equal);
}

}  // namespace
