/*
 * Implements unsigned big-integer arithmetic on arrays of blocks, least significant first, with no
 * high zero blocks. Each operation builds its result in a local BigUnsigned and adopts it at the
 * end, so operands may alias *this and a failure leaves *this unchanged. Division uses short
 * division for one-block divisors and divideLong otherwise. The 128-bit Wide type holds
 * double-block intermediates, and the operators wrap the in-place methods.
 */
#include "crypto/BigUnsigned.h"

#include <limits>
#include <vector>

namespace {

typedef BigUnsigned::Blk Blk;
typedef BigUnsigned::Index Index;
__extension__ typedef unsigned __int128 Wide;

const unsigned int kBits = BigUnsigned::N;
const Blk kMaxBlk = std::numeric_limits<Blk>::max();

// Signed inputs are rejected before conversion, so a negative value throws instead of wrapping to
// a huge unsigned one.
template <class X>
unsigned long nonNegative(X x) {
    if (x < 0)
        throw "BigUnsigned constructor: Cannot construct a BigUnsigned from a negative number";
    return static_cast<unsigned long>(x);
}

// Schoolbook long division (Knuth's algorithm D) of u (ulen blocks) by v (vlen >= 2
// blocks, top block non-zero, ulen >= vlen). Writes ulen - vlen + 1 quotient blocks to q
// and vlen remainder blocks to r.
void divideLong(const Blk* u, Index ulen, const Blk* v, Index vlen, Blk* q, Blk* r) {
    // Normalise so that the divisor's top bit is set; the quotient estimate below is then
    // at most two too large.
    const unsigned int s = __builtin_clzl(v[vlen - 1]);
    // vn and un are v and u shifted left by s bits, and un gets one extra top block for the bits
    // shifted out of u. The s ? guards avoid a shift by the full block width when s is 0, which
    // C++ leaves undefined.
    std::vector<Blk> vn(vlen);
    for (Index i = vlen - 1; i > 0; --i) vn[i] = (v[i] << s) | (s ? v[i - 1] >> (kBits - s) : 0);
    vn[0] = v[0] << s;
    std::vector<Blk> un(ulen + 1);
    un[ulen] = s ? u[ulen - 1] >> (kBits - s) : 0;
    for (Index i = ulen - 1; i > 0; --i) un[i] = (u[i] << s) | (s ? u[i - 1] >> (kBits - s) : 0);
    un[0] = u[0] << s;

    const Blk vTop = vn[vlen - 1];
    const Blk vNext = vn[vlen - 2];
    // Each pass yields quotient block j from the window un[j .. j+vlen]. qhat is estimated from
    // the top two window blocks divided by vTop. It is then lowered while it needs more than one
    // block, or while qhat times vNext exceeds rhat joined with the third block. Once rhat needs
    // more than one block that test cannot hold, so the loop stops.
    for (Index j = ulen - vlen + 1; j-- > 0;) {
        const Wide num = (Wide(un[j + vlen]) << kBits) | un[j + vlen - 1];
        Wide qhat = num / vTop;
        Wide rhat = num % vTop;
        while ((qhat >> kBits) != 0 || qhat * vNext > ((rhat << kBits) | un[j + vlen - 2])) {
            --qhat;
            rhat += vTop;
            if ((rhat >> kBits) != 0) break;
        }

        // un[j .. j+vlen] -= qhat * vn
        Blk carry = 0;
        Blk borrow = 0;
        // Subtracts qhat times vn from the window block by block, carrying the product's high half
        // and a separate borrow. A final borrow out of the top block means qhat was one too large.
        for (Index i = 0; i < vlen; ++i) {
            const Wide p = qhat * vn[i] + carry;
            carry = Blk(p >> kBits);
            const Blk lo = Blk(p);
            const Blk x = un[i + j];
            const Blk d = x - lo;
            const Blk b1 = x < lo;
            un[i + j] = d - borrow;
            borrow = b1 | (d < borrow);
        }
        const Blk x = un[j + vlen];
        const Blk d = x - carry;
        const Blk b1 = x < carry;
        un[j + vlen] = d - borrow;
        const bool negative = b1 | (d < borrow);

        q[j] = Blk(qhat);
        // When the divisor is added back, the carry added into the top block wraps it, cancelling
        // the borrow taken before.
        if (negative) {
            // The estimate was one too large: add the divisor back.
            --q[j];
            Blk c = 0;
            for (Index i = 0; i < vlen; ++i) {
                const Wide sum = Wide(un[i + j]) + vn[i] + c;
                un[i + j] = Blk(sum);
                c = Blk(sum >> kBits);
            }
            un[j + vlen] += c;
        }
    }

    // The remainder sits in the low vlen blocks of un, still scaled by 2^s, so it is shifted right
    // by s to undo the normalisation.
    for (Index i = 0; i + 1 < vlen; ++i) r[i] = (un[i] >> s) | (s ? un[i + 1] << (kBits - s) : 0);
    r[vlen - 1] = un[vlen - 1] >> s;
}

}  // namespace

BigUnsigned::BigUnsigned(const Blk* b, Index blen) : Array(b, blen) { zapLeadingZeros(); }

BigUnsigned::BigUnsigned(unsigned long x) : Array(x ? 1 : 0) {
    if (x) {
        blk[0] = x;
        len = 1;
    }
}
BigUnsigned::BigUnsigned(long x) : BigUnsigned(nonNegative(x)) {}
BigUnsigned::BigUnsigned(unsigned int x) : BigUnsigned(static_cast<unsigned long>(x)) {}
BigUnsigned::BigUnsigned(int x) : BigUnsigned(nonNegative(x)) {}
BigUnsigned::BigUnsigned(unsigned short x) : BigUnsigned(static_cast<unsigned long>(x)) {}
BigUnsigned::BigUnsigned(short x) : BigUnsigned(nonNegative(x)) {}

template <class X>
X BigUnsigned::toUnsignedPrimitive() const {
    if (len == 0) return 0;
    if (len == 1 && blk[0] <= static_cast<Blk>(std::numeric_limits<X>::max())) return X(blk[0]);
    throw "BigUnsigned::to<Primitive>: Value is too big to fit in the requested type";
}

template <class X>
X BigUnsigned::toSignedPrimitive() const {
    if (len == 0) return 0;
    if (len == 1 && blk[0] <= static_cast<Blk>(std::numeric_limits<X>::max())) return X(blk[0]);
    throw "BigUnsigned::to(Primitive): Value is too big to fit in the requested type";
}

unsigned long BigUnsigned::toUnsignedLong() const { return toUnsignedPrimitive<unsigned long>(); }
long BigUnsigned::toLong() const { return toSignedPrimitive<long>(); }
unsigned int BigUnsigned::toUnsignedInt() const { return toUnsignedPrimitive<unsigned int>(); }
int BigUnsigned::toInt() const { return toSignedPrimitive<int>(); }
unsigned short BigUnsigned::toUnsignedShort() const {
    return toUnsignedPrimitive<unsigned short>();
}
short BigUnsigned::toShort() const { return toSignedPrimitive<short>(); }

// Every operation relies on this trim: with no high zero blocks, len orders values, the top block
// is nonzero for clz, and zero is len 0.
void BigUnsigned::zapLeadingZeros() noexcept {
    while (len > 0 && blk[len - 1] == 0) --len;
}

// r is trimmed and then swapped in with Array::swap, so *this changes only after all allocation
// and arithmetic on r has succeeded. Operands that alias *this have been read in full by then.
void BigUnsigned::adopt(BigUnsigned& r) noexcept {
    r.zapLeadingZeros();
    Array::swap(r);
}

// Writing inside the array may zero the top block, hence the trim. A zero block past len needs no
// storage. Otherwise the array grows to i + 1 and blocks len to i - 1 are zeroed.
void BigUnsigned::setBlock(Index i, Blk newBlock) {
    if (i < len) {
        blk[i] = newBlock;
        zapLeadingZeros();
    } else if (newBlock != 0) {
        // Index i + 1 would wrap to 0 and the block would land outside the array.
        if (i == std::numeric_limits<Index>::max())
            throw "BigUnsigned::setBlock: Block index too large";
        allocateAndCopy(i + 1);
        std::fill(blk + len, blk + i, Blk(0));
        blk[i] = newBlock;
        len = i + 1;
    }
}

// The top block is nonzero, so clz is defined. Two blocks with top block 1 give (2 - 1) * N + (N -
// (N - 1)) = N + 1 bits.
BigUnsigned::Index BigUnsigned::bitLength() const {
    if (len == 0) return 0;
    return (len - 1) * N + (N - __builtin_clzl(blk[len - 1]));
}

bool BigUnsigned::getBit(Index bi) const { return (getBlock(bi / N) >> (bi % N)) & 1; }

void BigUnsigned::setBit(Index bi, bool newBit) {
    const Index i = bi / N;
    const Blk mask = Blk(1) << (bi % N);
    const Blk b = getBlock(i);
    setBlock(i, newBit ? (b | mask) : (b & ~mask));
}

BigUnsigned::CmpRes BigUnsigned::compareTo(const BigUnsigned& x) const {
    if (len != x.len) return len < x.len ? less : greater;
    for (Index i = len; i-- > 0;) {
        if (blk[i] != x.blk[i]) return blk[i] < x.blk[i] ? less : greater;
    }
    return equal;
}

// Sums into a fresh r one block longer than the longer operand, to hold the final carry. Past the
// shorter operand only the carry propagates. A block plus carry wraps to a value below carry
// exactly when it overflowed, so all-ones plus 1 gives 0 with carry 1.
void BigUnsigned::add(const BigUnsigned& a, const BigUnsigned& b) {
    const BigUnsigned& longer = a.len >= b.len ? a : b;
    const BigUnsigned& shorter = a.len >= b.len ? b : a;
    BigUnsigned r;
    r.allocate(longer.len + 1);
    Blk carry = 0;
    Index i = 0;
    for (; i < shorter.len; ++i) {
        const Wide sum = Wide(longer.blk[i]) + shorter.blk[i] + carry;
        r.blk[i] = Blk(sum);
        carry = Blk(sum >> N);
    }
    for (; i < longer.len; ++i) {
        r.blk[i] = longer.blk[i] + carry;
        carry = r.blk[i] < carry;
    }
    r.blk[i] = carry;
    r.len = longer.len + 1;
    adopt(r);
}

void BigUnsigned::subtract(const BigUnsigned& a, const BigUnsigned& b) {
    // Checked first so that *this is left alone.
    if (a.compareTo(b) == less)
        throw "BigUnsigned::subtract: Negative result in unsigned calculation";
    BigUnsigned r;
    r.allocate(a.len);
    Blk borrow = 0;
    // Subtracts y and then the borrow, and sets the new borrow if either step wrapped: x = 0, y =
    // 0, borrow 1 gives all-ones with borrow 1. The earlier compareTo check means no borrow
    // remains after the top block.
    for (Index i = 0; i < a.len; ++i) {
        const Blk x = a.blk[i];
        const Blk y = i < b.len ? b.blk[i] : 0;
        const Blk d = x - y;
        r.blk[i] = d - borrow;
        borrow = (x < y) | (d < borrow);
    }
    r.len = a.len;
    adopt(r);
}

// Zero operands give zero without allocating. Row i adds a.blk[i] times b into r starting at block
// i. Its final carry goes to block i + b.len, which no earlier row wrote, so plain assignment
// suffices.
void BigUnsigned::multiply(const BigUnsigned& a, const BigUnsigned& b) {
    if (a.len == 0 || b.len == 0) {
        len = 0;
        return;
    }
    BigUnsigned r;
    r.allocate(a.len + b.len);
    std::fill(r.blk, r.blk + a.len + b.len, Blk(0));
    for (Index i = 0; i < a.len; ++i) {
        Blk carry = 0;
        for (Index j = 0; j < b.len; ++j) {
            // At most (2^64-1)^2 + 2 (2^64-1) = 2^128 - 1: no overflow.
            const Wide t = Wide(a.blk[i]) * b.blk[j] + r.blk[i + j] + carry;
            r.blk[i + j] = Blk(t);
            carry = Blk(t >> N);
        }
        r.blk[i + b.len] = carry;
    }
    r.len = a.len + b.len;
    adopt(r);
}

void BigUnsigned::bitAnd(const BigUnsigned& a, const BigUnsigned& b) {
    const Index n = a.len < b.len ? a.len : b.len;
    BigUnsigned r;
    r.allocate(n);
    for (Index i = 0; i < n; ++i) r.blk[i] = a.blk[i] & b.blk[i];
    r.len = n;
    adopt(r);
}

void BigUnsigned::bitOr(const BigUnsigned& a, const BigUnsigned& b) {
    const Index n = a.len > b.len ? a.len : b.len;
    BigUnsigned r;
    r.allocate(n);
    for (Index i = 0; i < n; ++i) r.blk[i] = a.getBlock(i) | b.getBlock(i);
    r.len = n;
    adopt(r);
}

void BigUnsigned::bitXor(const BigUnsigned& a, const BigUnsigned& b) {
    const Index n = a.len > b.len ? a.len : b.len;
    BigUnsigned r;
    r.allocate(n);
    for (Index i = 0; i < n; ++i) r.blk[i] = a.getBlock(i) ^ b.getBlock(i);
    r.len = n;
    adopt(r);
}

void BigUnsigned::bitShiftLeft(const BigUnsigned& a, int b) {
    if (b < 0) {
        if (b == std::numeric_limits<int>::min())
            throw "BigUnsigned::bitShiftLeft: Pathological shift amount not implemented";
        bitShiftRight(a, -b);
        return;
    }
    if (a.len == 0) {
        len = 0;
        return;
    }
    const Index shiftBlocks = Index(b) / N;
    const unsigned int shiftBits = Index(b) % N;
    // One extra block receives the bits shifted out of a's top block, so a one-block value with
    // its top bit set, shifted by 1, spans two blocks. The shiftBits test avoids a shift by N.
    const Index rlen = a.len + shiftBlocks + 1;
    BigUnsigned r;
    r.allocate(rlen);
    std::fill(r.blk, r.blk + shiftBlocks, Blk(0));
    for (Index i = 0; i <= a.len; ++i) {
        const Blk low = i < a.len ? a.blk[i] << shiftBits : 0;
        const Blk carried = (shiftBits && i > 0) ? a.blk[i - 1] >> (N - shiftBits) : 0;
        r.blk[shiftBlocks + i] = low | carried;
    }
    r.len = rlen;
    adopt(r);
}

void BigUnsigned::bitShiftRight(const BigUnsigned& a, int b) {
    if (b < 0) {
        if (b == std::numeric_limits<int>::min())
            throw "BigUnsigned::bitShiftRight: Pathological shift amount not implemented";
        bitShiftLeft(a, -b);
        return;
    }
    const Index shiftBlocks = Index(b) / N;
    const unsigned int shiftBits = Index(b) % N;
    // Shifting out every block leaves zero. Otherwise each result block takes its source block
    // shifted down plus the low bits of the block above it.
    if (shiftBlocks >= a.len) {
        len = 0;
        return;
    }
    const Index rlen = a.len - shiftBlocks;
    BigUnsigned r;
    r.allocate(rlen);
    for (Index i = 0; i < rlen; ++i) {
        const Index from = i + shiftBlocks;
        const Blk high = (shiftBits && from + 1 < a.len) ? a.blk[from + 1] << (N - shiftBits) : 0;
        r.blk[i] = (a.blk[from] >> shiftBits) | high;
    }
    r.len = rlen;
    adopt(r);
}

void BigUnsigned::divideWithRemainder(const BigUnsigned& b, BigUnsigned& q) {
    if (this == &q)
        throw "BigUnsigned::divideWithRemainder: Cannot write quotient and remainder into the "
              "same variable";
    // A zero divisor, or a dividend smaller than b, gives quotient 0 and leaves *this as the
    // remainder.
    if (b.len == 0 || compareTo(b) == less) {
        q.len = 0;
        return;
    }
    BigUnsigned quotient;
    BigUnsigned remainder;
    quotient.allocate(len - b.len + 1);
    // Short division from the top block: rest stays below d, so rest * 2^N + blk[i] divided by d
    // fits in one block. For blocks [5, 1] divided by 2, i = 1 gives quotient block 0 with rest 1;
    // i = 0 divides 2^N + 5, giving 2^(N-1) + 2 with rest 1.
    if (b.len == 1) {
        const Blk d = b.blk[0];
        Wide rest = 0;
        for (Index i = len; i-- > 0;) {
            const Wide cur = (rest << N) | blk[i];
            quotient.blk[i] = Blk(cur / d);
            rest = cur % d;
        }
        remainder = BigUnsigned(Blk(rest));
    } else {
        remainder.allocate(b.len);
        divideLong(blk, len, b.blk, b.len, quotient.blk, remainder.blk);
        remainder.len = b.len;
    }
    quotient.len = len - b.len + 1;
    // Nothing below throws; `b` may be `q` or *this, so it is not read any more.
    q.adopt(quotient);
    adopt(remainder);
}

BigUnsigned BigUnsigned::operator+(const BigUnsigned& x) const {
    BigUnsigned r;
    r.add(*this, x);
    return r;
}

BigUnsigned BigUnsigned::operator-(const BigUnsigned& x) const {
    BigUnsigned r;
    r.subtract(*this, x);
    return r;
}

BigUnsigned BigUnsigned::operator*(const BigUnsigned& x) const {
    BigUnsigned r;
    r.multiply(*this, x);
    return r;
}

BigUnsigned BigUnsigned::operator/(const BigUnsigned& x) const {
    // The explicit zero test is needed because divideWithRemainder returns quotient 0 for a zero
    // divisor. r starts as a copy of *this and ends as the remainder.
    if (x.isZero()) throw "BigUnsigned::operator /: division by zero";
    BigUnsigned q;
    BigUnsigned r(*this);
    r.divideWithRemainder(x, q);
    return q;
}

BigUnsigned BigUnsigned::operator%(const BigUnsigned& x) const {
    if (x.isZero()) throw "BigUnsigned::operator %: division by zero";
    BigUnsigned q;
    BigUnsigned r(*this);
    r.divideWithRemainder(x, q);
    return r;
}

BigUnsigned BigUnsigned::operator&(const BigUnsigned& x) const {
    BigUnsigned r;
    r.bitAnd(*this, x);
    return r;
}

BigUnsigned BigUnsigned::operator|(const BigUnsigned& x) const {
    BigUnsigned r;
    r.bitOr(*this, x);
    return r;
}

BigUnsigned BigUnsigned::operator^(const BigUnsigned& x) const {
    BigUnsigned r;
    r.bitXor(*this, x);
    return r;
}

BigUnsigned BigUnsigned::operator<<(int b) const {
    BigUnsigned r;
    r.bitShiftLeft(*this, b);
    return r;
}

BigUnsigned BigUnsigned::operator>>(int b) const {
    BigUnsigned r;
    r.bitShiftRight(*this, b);
    return r;
}

BigUnsigned& BigUnsigned::operator+=(const BigUnsigned& x) {
    add(*this, x);
    return *this;
}

BigUnsigned& BigUnsigned::operator-=(const BigUnsigned& x) {
    subtract(*this, x);
    return *this;
}

BigUnsigned& BigUnsigned::operator*=(const BigUnsigned& x) {
    multiply(*this, x);
    return *this;
}

BigUnsigned& BigUnsigned::operator/=(const BigUnsigned& x) {
    if (x.isZero()) throw "BigUnsigned::operator /: division by zero";
    BigUnsigned q;
    divideWithRemainder(x, q);
    adopt(q);
    return *this;
}

BigUnsigned& BigUnsigned::operator%=(const BigUnsigned& x) {
    if (x.isZero()) throw "BigUnsigned::operator %: division by zero";
    BigUnsigned q;
    divideWithRemainder(x, q);
    return *this;
}

BigUnsigned& BigUnsigned::operator&=(const BigUnsigned& x) {
    bitAnd(*this, x);
    return *this;
}

BigUnsigned& BigUnsigned::operator|=(const BigUnsigned& x) {
    bitOr(*this, x);
    return *this;
}

BigUnsigned& BigUnsigned::operator^=(const BigUnsigned& x) {
    bitXor(*this, x);
    return *this;
}

BigUnsigned& BigUnsigned::operator<<=(int b) {
    bitShiftLeft(*this, b);
    return *this;
}

BigUnsigned& BigUnsigned::operator>>=(int b) {
    bitShiftRight(*this, b);
    return *this;
}

BigUnsigned& BigUnsigned::operator++() {
    // Finds the lowest block that is not all ones. The blocks below it roll over to zero and it
    // gains one, so [max, max, 5] becomes [0, 0, 6].
    Index i = 0;
    while (i < len && blk[i] == kMaxBlk) ++i;
    if (i == len) {
        // Every block carries: grow before touching a block, so a failed allocation
        // leaves the value intact.
        allocateAndCopy(len + 1);
        std::fill(blk, blk + len, Blk(0));
        blk[len] = 1;
        ++len;
    } else {
        std::fill(blk, blk + i, Blk(0));
        ++blk[i];
    }
    return *this;
}

BigUnsigned BigUnsigned::operator++(int) {
    BigUnsigned old(*this);
    ++*this;
    return old;
}

BigUnsigned& BigUnsigned::operator--() {
    if (len == 0) throw "BigUnsigned::operator --(): Cannot decrement an unsigned zero";
    // The value is nonzero and its top block is nonzero, so this scan stops inside the array.
    // Lower zero blocks become all ones, so [0, 0, 1] becomes [max, max, 0], which is then trimmed
    // to two blocks.
    Index i = 0;
    while (blk[i] == 0) ++i;
    std::fill(blk, blk + i, kMaxBlk);
    --blk[i];
    zapLeadingZeros();
    return *this;
}

BigUnsigned BigUnsigned::operator--(int) {
    BigUnsigned old(*this);
    --*this;
    return old;
}
