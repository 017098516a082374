#pragma once

#include "crypto/BigUnsigned.h"

// An arbitrary-precision signed integer: a sign and a BigUnsigned magnitude. The sign is
// `zero` exactly when the magnitude is zero.
//
// Errors are thrown as C string literals (`const char*`); an operation that throws leaves
// the objects it would have written unchanged. Not thread-safe; distinct objects may be
// used on distinct threads.
class BigInteger {
public:
    typedef BigUnsigned::Blk Blk;
    typedef BigUnsigned::Index Index;
    typedef BigUnsigned::CmpRes CmpRes;
    static constexpr CmpRes less = BigUnsigned::less;
    static constexpr CmpRes equal = BigUnsigned::equal;
    static constexpr CmpRes greater = BigUnsigned::greater;

    // Fixed underlying type: a value outside -1..1 is then a well-defined (invalid) sign
    // that the constructors can detect instead of undefined behaviour.
    enum Sign : int { negative = -1, zero = 0, positive = 1 };

    BigInteger() noexcept : sign(zero) {}
    BigInteger(const BigInteger& x) = default;
    // Moving leaves `x` zero.
    BigInteger(BigInteger&& x) noexcept;
    // Copies sign and magnitude; on failure *this is unchanged.
    BigInteger& operator=(const BigInteger& x);
    BigInteger& operator=(BigInteger&& x) noexcept;

    // Copies `blen` blocks (least significant first), dropping high-order zero blocks.
    // A non-zero sign with a zero magnitude gives zero. Throws
    // "BigInteger::BigInteger(const Blk *, Index, Sign): Cannot use a sign of zero with a
    // nonzero magnitude" or "BigInteger::BigInteger(const Blk *, Index, Sign): Invalid
    // sign".
    BigInteger(const Blk* b, Index blen, Sign s);
    // The same rules, with the messages naming "BigInteger::BigInteger(const BigUnsigned &,
    // Sign)".
    BigInteger(const BigUnsigned& x, Sign s);
    // Positive, or zero for a zero magnitude.
    BigInteger(const BigUnsigned& x);

    BigInteger(unsigned long x);
    BigInteger(long x);
    BigInteger(unsigned int x);
    BigInteger(int x);
    BigInteger(unsigned short x);
    BigInteger(short x);

    // To primitives. Out of range throws "BigInteger::to<Primitive>: Value is too big to
    // fit in the requested type"; a negative value asked for as an unsigned type throws
    // "BigInteger::to<Primitive>: Cannot convert a negative integer to an unsigned type".
    unsigned long toUnsignedLong() const;
    long toLong() const;
    unsigned int toUnsignedInt() const;
    int toInt() const;
    unsigned short toUnsignedShort() const;
    short toShort() const;

    Sign getSign() const { return sign; }
    const BigUnsigned& getMagnitude() const { return mag; }
    Index getLength() const { return mag.getLength(); }
    Index getCapacity() const { return mag.getCapacity(); }
    Blk getBlock(Index i) const { return mag.getBlock(i); }
    bool isZero() const { return sign == zero; }

    // By sign first, then by magnitude (reversed for negatives). A corrupt sign throws
    // "BigInteger internal error".
    CmpRes compareTo(const BigInteger& x) const;
    bool operator==(const BigInteger& x) const { return sign == x.sign && mag == x.mag; }
    bool operator!=(const BigInteger& x) const { return !(*this == x); }
    bool operator<(const BigInteger& x) const { return compareTo(x) == less; }
    bool operator<=(const BigInteger& x) const { return compareTo(x) != greater; }
    bool operator>=(const BigInteger& x) const { return compareTo(x) != less; }
    bool operator>(const BigInteger& x) const { return compareTo(x) == greater; }

    // *this = a + b, a - b, a * b, -a; operands may be *this.
    void add(const BigInteger& a, const BigInteger& b);
    void subtract(const BigInteger& a, const BigInteger& b);
    void multiply(const BigInteger& a, const BigInteger& b);
    void negate(const BigInteger& a);

    // Floor division of *this by `b`: `q` receives the quotient rounded toward negative
    // infinity and *this keeps the remainder, which has the sign of `b` (so that
    // q * b + remainder equals the old *this). Division by zero gives quotient 0 and
    // leaves *this unchanged. `q` must not be *this: that throws
    // "BigInteger::divideWithRemainder: Cannot write quotient and remainder into the same
    // variable".
    void divideWithRemainder(const BigInteger& b, BigInteger& q);

    BigInteger operator+(const BigInteger& x) const;
    BigInteger operator-(const BigInteger& x) const;
    BigInteger operator*(const BigInteger& x) const;
    // Floor division as above; division by zero throws "BigInteger::operator /: division
    // by zero" and "BigInteger::operator %: division by zero".
    BigInteger operator/(const BigInteger& x) const;
    BigInteger operator%(const BigInteger& x) const;
    BigInteger operator-() const;

    BigInteger& operator+=(const BigInteger& x);
    BigInteger& operator-=(const BigInteger& x);
    BigInteger& operator*=(const BigInteger& x);
    BigInteger& operator/=(const BigInteger& x);
    BigInteger& operator%=(const BigInteger& x);

    BigInteger& operator++();
    BigInteger operator++(int);
    BigInteger& operator--();
    BigInteger operator--(int);

private:
    // *this = sa * ma + sb * mb.
    void addSigned(Sign sa, const BigUnsigned& ma, Sign sb, const BigUnsigned& mb);
    template <class X>
    X toSignedPrimitive() const;
    template <class X>
    X toUnsignedPrimitive() const;

    Sign sign;
    BigUnsigned mag;
};
