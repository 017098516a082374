#pragma once

#include <iosfwd>
#include <string>
#include <type_traits>
#include <vector>

#include "crypto/BigInteger.h"
#include "crypto/BigUnsigned.h"

// Conversions between big integers, decimal text and raw bytes. Errors are thrown as C
// string literals (`const char*`), those of BigUnsignedInABase for text.

// Decimal digits of `x`; zero is "0".
std::string bigUnsignedToString(const BigUnsigned& x);
// "-" and the decimal digits for a negative value, else just the digits.
std::string bigIntegerToString(const BigInteger& x);

// Decimal digits only (no sign, no spaces); the empty text is zero.
BigUnsigned stringToBigUnsigned(const std::string& s);
// A leading '-' makes the rest a negative number, a leading '+' a positive one; otherwise
// the whole text is the digits. "", "-" and "+" give zero, and so does "-0".
BigInteger stringToBigInteger(const std::string& s);

// Builds a BigInteger from `length` pieces, the first least significant: piece i lands in
// block i / (8 / sizeof(T)), shifted left by 8 * sizeof(T) * (i % (8 / sizeof(T))) bits.
// With T = unsigned char the bytes are little-endian. The sign follows the rules of
// BigInteger(const Blk *, Index, Sign): zero data give zero for any valid sign, and a
// zero sign with non-zero data throws. `data` may be null when `length` is 0.
template <class T>
BigInteger dataToBigInteger(const T* data, BigInteger::Index length, BigInteger::Sign sign) {
    static_assert(std::is_integral<T>::value && std::is_unsigned<T>::value &&
                      sizeof(BigInteger::Blk) % sizeof(T) == 0,
                  "pieces are unsigned and divide a block");
    const BigInteger::Index perBlock = sizeof(BigInteger::Blk) / sizeof(T);
    // Rounded up without length + perBlock - 1, which could wrap.
    const BigInteger::Index blockCount = length / perBlock + (length % perBlock != 0 ? 1 : 0);
    std::vector<BigInteger::Blk> blocks(blockCount, 0);
    for (BigInteger::Index i = 0; i < length; ++i) {
        blocks[i / perBlock] |= BigInteger::Blk(data[i]) << (8 * sizeof(T) * (i % perBlock));
    }
    return BigInteger(blocks.data(), blockCount, sign);
}

// Decimal text, as bigUnsignedToString and bigIntegerToString.
std::ostream& operator<<(std::ostream& os, const BigUnsigned& x);
std::ostream& operator<<(std::ostream& os, const BigInteger& x);
