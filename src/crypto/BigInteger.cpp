/*
 * Implements a signed big integer as a Sign plus a BigUnsigned magnitude, with sign zero exactly
 * when the magnitude is zero. Constructors check the requested sign against the built magnitude
 * through checkedSign. Arithmetic reduces to BigUnsigned operations, and addSigned serves both add
 * and subtract. Each in-place operation computes into locals and writes mag and sign only at the
 * end, so operands may be *this. The division operators reject a zero divisor before calling
 * divideWithRemainder.
 */
#include "crypto/BigInteger.h"

#include <limits>
#include <utility>

namespace {

// Reconciles a requested sign with the magnitude actually built. A nonzero sign on a zero
// magnitude collapses to zero, and a zero sign on a nonzero magnitude throws zeroSignError. Any
// other int held in the enum, such as 2, throws invalidSignError.
BigInteger::Sign checkedSign(BigInteger::Sign s, bool zeroMagnitude, const char* zeroSignError,
                             const char* invalidSignError) {
    switch (s) {
        case BigInteger::zero:
            if (!zeroMagnitude) throw zeroSignError;
            return BigInteger::zero;
        case BigInteger::positive:
        case BigInteger::negative:
            return zeroMagnitude ? BigInteger::zero : s;
        default:
            throw invalidSignError;
    }
}

BigInteger::Sign opposite(BigInteger::Sign s) { return BigInteger::Sign(-s); }

}  // namespace

// The sign starts as zero and is set only after mag is built, because copying the blocks drops
// high zero blocks and only then is it known whether the magnitude is zero.
BigInteger::BigInteger(const Blk* b, Index blen, Sign s) : sign(zero), mag(b, blen) {
    sign = checkedSign(
        s, mag.isZero(),
        "BigInteger::BigInteger(const Blk *, Index, Sign): Cannot use a sign of zero with a "
        "nonzero magnitude",
        "BigInteger::BigInteger(const Blk *, Index, Sign): Invalid sign");
}

BigInteger::BigInteger(const BigUnsigned& x, Sign s) : sign(zero), mag(x) {
    sign = checkedSign(
        s, mag.isZero(),
        "BigInteger::BigInteger(const BigUnsigned &, Sign): Cannot use a sign of zero with a "
        "nonzero magnitude",
        "BigInteger::BigInteger(const BigUnsigned &, Sign): Invalid sign");
}

BigInteger::BigInteger(const BigUnsigned& x) : sign(x.isZero() ? zero : positive), mag(x) {}

BigInteger::BigInteger(unsigned long x) : sign(x ? positive : zero), mag(x) {}
// 0 - x in unsigned arithmetic: the magnitude of the most negative value has no signed form.
BigInteger::BigInteger(long x)
    : sign(x < 0 ? negative : (x > 0 ? positive : zero)),
      mag(x < 0 ? 0UL - static_cast<Blk>(x) : static_cast<Blk>(x)) {}
BigInteger::BigInteger(unsigned int x) : BigInteger(static_cast<unsigned long>(x)) {}
BigInteger::BigInteger(int x) : BigInteger(static_cast<long>(x)) {}
BigInteger::BigInteger(unsigned short x) : BigInteger(static_cast<unsigned long>(x)) {}
BigInteger::BigInteger(short x) : BigInteger(static_cast<long>(x)) {}

BigInteger::BigInteger(BigInteger&& x) noexcept : sign(x.sign), mag(std::move(x.mag)) {
    x.sign = zero;
}

BigInteger& BigInteger::operator=(const BigInteger& x) {
    if (this != &x) {
        mag = x.mag;  // the only step that can fail
        // Written after the magnitude copy, so a throw from that copy leaves the old sign paired
        // with the old magnitude.
        sign = x.sign;
    }
    return *this;
}

BigInteger& BigInteger::operator=(BigInteger&& x) noexcept {
    if (this != &x) {
        mag = std::move(x.mag);
        sign = x.sign;
        x.sign = zero;
    }
    return *this;
}

template <class X>
X BigInteger::toSignedPrimitive() const {
    if (sign == zero) return 0;
    // Any value longer than one block falls through to the throw. For negatives, b - 1 <= max
    // accepts b up to max + 1, and the result is built as -(b - 1) - 1 so that b itself is never
    // converted to X. For short, b = 32768 gives -32767 - 1 = -32768. Here b is at least 1, so b -
    // 1 cannot wrap.
    if (mag.getLength() == 1) {
        const Blk b = mag.getBlock(0);
        const Blk maxPositive = static_cast<Blk>(std::numeric_limits<X>::max());
        if (sign == positive && b <= maxPositive) return X(b);
        // The most negative value is one beyond the largest positive one.
        if (sign == negative && b - 1 <= maxPositive) return X(-X(b - 1) - 1);
    }
    throw "BigInteger::to<Primitive>: Value is too big to fit in the requested type";
}

template <class X>
X BigInteger::toUnsignedPrimitive() const {
    if (sign == negative)
        throw "BigInteger::to<Primitive>: Cannot convert a negative integer to an unsigned type";
    if (sign == zero) return 0;
    if (mag.getLength() == 1 && mag.getBlock(0) <= static_cast<Blk>(std::numeric_limits<X>::max()))
        return X(mag.getBlock(0));
    throw "BigInteger::to<Primitive>: Value is too big to fit in the requested type";
}

unsigned long BigInteger::toUnsignedLong() const { return toUnsignedPrimitive<unsigned long>(); }
long BigInteger::toLong() const { return toSignedPrimitive<long>(); }
unsigned int BigInteger::toUnsignedInt() const { return toUnsignedPrimitive<unsigned int>(); }
int BigInteger::toInt() const { return toSignedPrimitive<int>(); }
unsigned short BigInteger::toUnsignedShort() const { return toUnsignedPrimitive<unsigned short>(); }
short BigInteger::toShort() const { return toSignedPrimitive<short>(); }

// Signs are ordered negative < zero < positive, so differing signs decide alone. When both values
// are negative, the larger magnitude is the smaller number, so the magnitude result is reversed by
// negating it: -5 against -3 compares 5 with 3, gets greater, and returns less.
BigInteger::CmpRes BigInteger::compareTo(const BigInteger& x) const {
    if (sign < x.sign) return less;
    if (sign > x.sign) return greater;
    switch (sign) {
        case zero:
            return equal;
        case positive:
            return mag.compareTo(x.mag);
        case negative:
            return CmpRes(-mag.compareTo(x.mag));
        default:
            throw "BigInteger internal error";
    }
}

// The result goes into the local m and s and is stored only at the end, because ma or mb may be
// this object's own mag and a throwing add or subtract must leave *this alone.
void BigInteger::addSigned(Sign sa, const BigUnsigned& ma, Sign sb, const BigUnsigned& mb) {
    BigUnsigned m;
    Sign s;
    if (sb == zero) {
        m = ma;
        s = sa;
    } else if (sa == zero) {
        m = mb;
        s = sb;
    } else if (sa == sb) {
        m.add(ma, mb);
        s = sa;
    } else {
        // With opposite signs, the smaller magnitude is taken from the larger and the larger one's
        // sign is kept: +3 and -5 give 5 - 3 = 2 with sign negative. Equal magnitudes cancel,
        // leaving m empty and s zero.
        switch (ma.compareTo(mb)) {
            case BigUnsigned::greater:
                m.subtract(ma, mb);
                s = sa;
                break;
            case BigUnsigned::less:
                m.subtract(mb, ma);
                s = sb;
                break;
            default:
                s = zero;
                break;
        }
    }
    mag = std::move(m);
    sign = s;
}

void BigInteger::add(const BigInteger& a, const BigInteger& b) {
    addSigned(a.sign, a.mag, b.sign, b.mag);
}

void BigInteger::subtract(const BigInteger& a, const BigInteger& b) {
    addSigned(a.sign, a.mag, opposite(b.sign), b.mag);
}

void BigInteger::multiply(const BigInteger& a, const BigInteger& b) {
    // A zero factor gives zero directly. Otherwise the product sign is positive when the signs
    // agree and negative when they differ.
    if (a.sign == zero || b.sign == zero) {
        mag = BigUnsigned();
        sign = zero;
        return;
    }
    BigUnsigned m;
    m.multiply(a.mag, b.mag);
    const Sign s = a.sign == b.sign ? positive : negative;
    mag = std::move(m);
    sign = s;
}

void BigInteger::negate(const BigInteger& a) {
    if (this != &a) mag = a.mag;
    sign = opposite(a.sign);
}

void BigInteger::divideWithRemainder(const BigInteger& b, BigInteger& q) {
    if (this == &q)
        throw "BigInteger::divideWithRemainder: Cannot write quotient and remainder into the "
              "same variable";
    // A zero divisor sets q to 0 and leaves *this untouched. A zero dividend also gives q = 0, and
    // *this stays as the zero remainder.
    if (b.sign == zero || sign == zero) {
        q.mag = BigUnsigned();
        q.sign = zero;
        return;
    }
    BigUnsigned r(mag);
    BigUnsigned qm;
    r.divideWithRemainder(b.mag, qm);
    // Example: -7 divided by 2 gives qm 3 and r 1. The signs differ and r is nonzero, so qm
    // becomes 4 and r becomes 2 - 1 = 1, yielding quotient -4 and remainder +1; check: -4 * 2 + 1
    // = -7.
    if (sign != b.sign && !r.isZero()) {
        // Round the quotient down instead of toward zero: |q| grows by one and the
        // remainder becomes |b| - r, carrying the sign of b.
        ++qm;
        r.subtract(b.mag, r);
    }
    const Sign qs = qm.isZero() ? zero : (sign == b.sign ? positive : negative);
    const Sign rs = r.isZero() ? zero : b.sign;
    // Nothing below throws; `b` may be `q` or *this, so it is not read any more.
    q.mag = std::move(qm);
    q.sign = qs;
    mag = std::move(r);
    sign = rs;
}

BigInteger BigInteger::operator+(const BigInteger& x) const {
    BigInteger r;
    r.add(*this, x);
    return r;
}

BigInteger BigInteger::operator-(const BigInteger& x) const {
    BigInteger r;
    r.subtract(*this, x);
    return r;
}

BigInteger BigInteger::operator*(const BigInteger& x) const {
    BigInteger r;
    r.multiply(*this, x);
    return r;
}

// The explicit zero test is needed because divideWithRemainder returns quotient 0 for a zero
// divisor without throwing. The dividend is copied into r, which ends up holding the remainder.
BigInteger BigInteger::operator/(const BigInteger& x) const {
    if (x.isZero()) throw "BigInteger::operator /: division by zero";
    BigInteger q;
    BigInteger r(*this);
    r.divideWithRemainder(x, q);
    return q;
}

BigInteger BigInteger::operator%(const BigInteger& x) const {
    if (x.isZero()) throw "BigInteger::operator %: division by zero";
    BigInteger q;
    BigInteger r(*this);
    r.divideWithRemainder(x, q);
    return r;
}

BigInteger BigInteger::operator-() const {
    BigInteger r;
    r.negate(*this);
    return r;
}

BigInteger& BigInteger::operator+=(const BigInteger& x) {
    add(*this, x);
    return *this;
}

BigInteger& BigInteger::operator-=(const BigInteger& x) {
    subtract(*this, x);
    return *this;
}

BigInteger& BigInteger::operator*=(const BigInteger& x) {
    multiply(*this, x);
    return *this;
}

// After the division *this holds the remainder; moving q in replaces it with the quotient.
BigInteger& BigInteger::operator/=(const BigInteger& x) {
    if (x.isZero()) throw "BigInteger::operator /: division by zero";
    BigInteger q;
    divideWithRemainder(x, q);
    *this = std::move(q);
    return *this;
}

BigInteger& BigInteger::operator%=(const BigInteger& x) {
    if (x.isZero()) throw "BigInteger::operator %: division by zero";
    BigInteger q;
    divideWithRemainder(x, q);
    return *this;
}

BigInteger& BigInteger::operator++() {
    // A negative value moves toward zero by shrinking its magnitude, so -1 becomes zero. Zero or a
    // positive value grows its magnitude, so zero becomes 1 with sign positive.
    if (sign == negative) {
        --mag;
        if (mag.isZero()) sign = zero;
    } else {
        ++mag;
        sign = positive;
    }
    return *this;
}

BigInteger BigInteger::operator++(int) {
    BigInteger old(*this);
    ++*this;
    return old;
}

BigInteger& BigInteger::operator--() {
    if (sign == positive) {
        --mag;
        if (mag.isZero()) sign = zero;
    } else {
        ++mag;
        sign = negative;
    }
    return *this;
}

BigInteger BigInteger::operator--(int) {
    BigInteger old(*this);
    --*this;
    return old;
}
