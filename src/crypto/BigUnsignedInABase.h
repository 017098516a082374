#pragma once

#include <string>

#include "crypto/BigUnsigned.h"
#include "crypto/NumberlikeArray.h"

// The digits of a magnitude in a base from 2 to 65535 (text conversions: 2 to 36), least
// significant first, without high-order zero digits (zero has no digits). It carries
// numbers between BigUnsigned and text.
//
// Errors are thrown as C string literals (`const char*`).
class BigUnsignedInABase : protected NumberlikeArray<unsigned short> {
public:
    typedef unsigned short Digit;
    typedef Digit Base;
    typedef NumberlikeArray<Digit>::Index Index;

    // Zero in base 2.
    BigUnsignedInABase() noexcept : base(2) {}

    // Copies `l` digits (least significant first). Throws
    // "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): The base must be
    // at least 2" or "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base):
    // A digit is too large for the specified base".
    BigUnsignedInABase(const Digit* d, Index l, Base base);

    // The digits of `x`. Throws "BigUnsignedInABase(BigUnsigned, Base): The base must be
    // at least 2".
    BigUnsignedInABase(const BigUnsigned& x, Base base);

    // Parses text, the last character least significant: '0'-'9', then 'A'-'Z' or 'a'-'z'
    // for 10-35; no sign, no spaces; the empty text is zero. Throws for a base over 36,
    // a base below 2 ("BigUnsignedInABase(std::string, Base): The base must be at least
    // 2"), any other character ("... Bad symbol in input ...") and a digit not below the
    // base ("... A digit is too large for the specified base"); the first offending
    // character from the end decides the message.
    BigUnsignedInABase(const std::string& s, Base base);

    explicit operator BigUnsigned() const;
    // The digits, most significant first, as '0'-'9' and 'A'-'Z'; zero is "0". A base over
    // 36 throws.
    explicit operator std::string() const;

    Base getBase() const { return base; }
    using NumberlikeArray<Digit>::getCapacity;
    using NumberlikeArray<Digit>::getLength;
    // Digit `i`; 0 beyond the length.
    Digit getDigit(Index i) const { return getBlock(i); }
    bool isZero() const { return isEmpty(); }

    bool operator==(const BigUnsignedInABase& x) const {
        return base == x.base && NumberlikeArray<Digit>::operator==(x);
    }
    bool operator!=(const BigUnsignedInABase& x) const { return !(*this == x); }

private:
    void zapLeadingZeros() noexcept;

    Base base;
};
