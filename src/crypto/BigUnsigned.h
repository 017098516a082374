#pragma once

#include "crypto/NumberlikeArray.h"

// An arbitrary-precision unsigned integer: 64-bit blocks, least significant first, never
// with high-order zero blocks (zero has length 0).
//
// Errors are thrown as C string literals (`const char*`), never as exception objects.
// Every operation gives the strong guarantee: when it throws, the objects it would have
// written keep their old values. The arithmetic members (`add`, `multiply`, ...) write
// their result into `*this` and may be given `*this` as an operand. Not thread-safe;
// distinct objects may be used on distinct threads.
class BigUnsigned : protected NumberlikeArray<unsigned long> {
public:
    enum CmpRes { less = -1, equal = 0, greater = 1 };
    typedef unsigned long Blk;
    typedef NumberlikeArray<Blk>::Index Index;
    using NumberlikeArray<Blk>::N;

    static_assert(sizeof(Blk) == 8, "blocks are 64-bit");

    BigUnsigned() noexcept = default;
    // Copies `blen` blocks from `b`, dropping high-order zero blocks.
    BigUnsigned(const Blk* b, Index blen);

    // From primitives; a negative value throws
    // "BigUnsigned constructor: Cannot construct a BigUnsigned from a negative number".
    BigUnsigned(unsigned long x);
    BigUnsigned(long x);
    BigUnsigned(unsigned int x);
    BigUnsigned(int x);
    BigUnsigned(unsigned short x);
    BigUnsigned(short x);

    // To primitives; a value out of range throws
    // "BigUnsigned::to<Primitive>: Value is too big to fit in the requested type" for the
    // unsigned types and "BigUnsigned::to(Primitive): Value is too big to fit in the
    // requested type" for the signed ones.
    unsigned long toUnsignedLong() const;
    long toLong() const;
    unsigned int toUnsignedInt() const;
    int toInt() const;
    unsigned short toUnsignedShort() const;
    short toShort() const;

    using NumberlikeArray<Blk>::getCapacity;
    using NumberlikeArray<Blk>::getLength;
    // Block `i`; 0 beyond the length.
    using NumberlikeArray<Blk>::getBlock;
    // Sets block `i` (growing or shrinking the number as needed). Setting a non-zero block
    // at the largest index throws "BigUnsigned::setBlock: Block index too large".
    void setBlock(Index i, Blk newBlock);
    bool isZero() const { return isEmpty(); }

    // Number of bits up to and including the highest set bit; 0 for zero.
    Index bitLength() const;
    bool getBit(Index bi) const;
    void setBit(Index bi, bool newBit);

    CmpRes compareTo(const BigUnsigned& x) const;
    bool operator==(const BigUnsigned& x) const { return NumberlikeArray<Blk>::operator==(x); }
    bool operator!=(const BigUnsigned& x) const { return !(*this == x); }
    bool operator<(const BigUnsigned& x) const { return compareTo(x) == less; }
    bool operator<=(const BigUnsigned& x) const { return compareTo(x) != greater; }
    bool operator>=(const BigUnsigned& x) const { return compareTo(x) != less; }
    bool operator>(const BigUnsigned& x) const { return compareTo(x) == greater; }

    // *this = a + b, a - b, ... A negative difference throws
    // "BigUnsigned::subtract: Negative result in unsigned calculation".
    void add(const BigUnsigned& a, const BigUnsigned& b);
    void subtract(const BigUnsigned& a, const BigUnsigned& b);
    void multiply(const BigUnsigned& a, const BigUnsigned& b);
    void bitAnd(const BigUnsigned& a, const BigUnsigned& b);
    void bitOr(const BigUnsigned& a, const BigUnsigned& b);
    void bitXor(const BigUnsigned& a, const BigUnsigned& b);
    // A negative amount shifts the other way; INT_MIN, which cannot be negated, throws
    // "BigUnsigned::bitShiftLeft: Pathological shift amount not implemented" (or
    // bitShiftRight).
    void bitShiftLeft(const BigUnsigned& a, int b);
    void bitShiftRight(const BigUnsigned& a, int b);

    // Divides *this by `b`: *this keeps the remainder, `q` receives the quotient. Division
    // by zero gives quotient 0 and leaves *this unchanged. `q` must not be *this: that
    // throws "BigUnsigned::divideWithRemainder: Cannot write quotient and remainder into
    // the same variable".
    void divideWithRemainder(const BigUnsigned& b, BigUnsigned& q);

    BigUnsigned operator+(const BigUnsigned& x) const;
    BigUnsigned operator-(const BigUnsigned& x) const;
    BigUnsigned operator*(const BigUnsigned& x) const;
    // Division by zero throws "BigUnsigned::operator /: division by zero" and
    // "BigUnsigned::operator %: division by zero".
    BigUnsigned operator/(const BigUnsigned& x) const;
    BigUnsigned operator%(const BigUnsigned& x) const;
    BigUnsigned operator&(const BigUnsigned& x) const;
    BigUnsigned operator|(const BigUnsigned& x) const;
    BigUnsigned operator^(const BigUnsigned& x) const;
    BigUnsigned operator<<(int b) const;
    BigUnsigned operator>>(int b) const;

    BigUnsigned& operator+=(const BigUnsigned& x);
    BigUnsigned& operator-=(const BigUnsigned& x);
    BigUnsigned& operator*=(const BigUnsigned& x);
    BigUnsigned& operator/=(const BigUnsigned& x);
    BigUnsigned& operator%=(const BigUnsigned& x);
    BigUnsigned& operator&=(const BigUnsigned& x);
    BigUnsigned& operator|=(const BigUnsigned& x);
    BigUnsigned& operator^=(const BigUnsigned& x);
    BigUnsigned& operator<<=(int b);
    BigUnsigned& operator>>=(int b);

    BigUnsigned& operator++();
    BigUnsigned operator++(int);
    // Decrementing zero throws "BigUnsigned::operator --(): Cannot decrement an unsigned
    // zero".
    BigUnsigned& operator--();
    BigUnsigned operator--(int);

private:
    typedef NumberlikeArray<Blk> Array;

    // Drops high-order zero blocks.
    void zapLeadingZeros() noexcept;
    // Replaces the value by the one built in `r` (whose zero blocks are dropped first).
    void adopt(BigUnsigned& r) noexcept;

    template <class X>
    X toUnsignedPrimitive() const;
    template <class X>
    X toSignedPrimitive() const;
};
