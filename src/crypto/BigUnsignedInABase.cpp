/*
 * Converts magnitudes between BigUnsigned's 64-bit blocks and digit arrays in a small base, and
 * between those digits and text. Conversion from BigUnsigned divides a scratch copy of the blocks
 * by the base again and again, each pass giving the next least significant digit. Conversion back
 * runs Horner's scheme over the digits from the top. Every constructor leaves the digits without
 * high-order zeros.
 */
#include "crypto/BigUnsignedInABase.h"

#include <limits>
#include <vector>

namespace {

typedef BigUnsigned::Blk Blk;
// A remainder below the base, shifted above one block, fits this 128-bit type. Because remainder <
// base, cur / base stays below 2^64 and fits one block.
__extension__ typedef unsigned __int128 Wide;

const char kDigitTooLarge[] =
    "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): A digit is too large "
    "for the specified base";

}  // namespace

BigUnsignedInABase::BigUnsignedInABase(const Digit* d, Index l, Base base)
    : NumberlikeArray<Digit>(d, l), base(base) {
    if (base < 2)
        throw "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): The base "
              "must be at least 2";
    for (Index i = 0; i < len; ++i) {
        if (blk[i] >= base) throw static_cast<const char*>(kDigitTooLarge);
    }
    // The copied digits may end in zeros; dropping them keeps zero at length 0.
    zapLeadingZeros();
}

BigUnsignedInABase::BigUnsignedInABase(const BigUnsigned& x, Base base) : base(base) {
    if (base < 2) throw "BigUnsignedInABase(BigUnsigned, Base): The base must be at least 2";

    // A digit carries at least floor(log2 base) bits, which bounds the digit count.
    const unsigned long minBitsPerDigit = 31 - __builtin_clz(base);
    // Example: base 10 gives 3 bits per digit, so a two-block x reserves ceil(128 / 3) = 43
    // digits, enough for the 39 decimal digits of 2^128 - 1.
    const unsigned long bits = static_cast<unsigned long>(BigUnsigned::N) * x.getLength();
    const unsigned long maxDigits = (bits + minBitsPerDigit - 1) / minBitsPerDigit;
    if (maxDigits > std::numeric_limits<Index>::max())
        throw "BigUnsignedInABase(BigUnsigned, Base): Too many digits";
    allocate(Index(maxDigits));

    // Works on a copy, because each pass replaces the blocks by their quotient by the base, from
    // the most significant block down.
    std::vector<Blk> rest(x.getLength());
    for (Index i = 0; i < x.getLength(); ++i) rest[i] = x.getBlock(i);
    Index restLen = x.getLength();
    Index n = 0;
    while (restLen > 0) {
        Wide remainder = 0;
        for (Index i = restLen; i-- > 0;) {
            const Wide cur = (remainder << BigUnsigned::N) | rest[i];
            rest[i] = Blk(cur / base);
            remainder = cur % base;
        }
        // Each pass yields one digit, least significant first: base 10 and x = 1234 give 4, 3, 2,
        // 1 as the quotient shrinks to 123, 12, 1, 0. The quotient's top zero blocks are then
        // dropped, so the loop ends at zero and zero yields no digits.
        blk[n++] = Digit(remainder);
        while (restLen > 0 && rest[restLen - 1] == 0) --restLen;
    }
    len = n;
}

BigUnsignedInABase::BigUnsignedInABase(const std::string& s, Base base) : base(base) {
    if (base > 36)
        throw "BigUnsignedInABase(std::string, Base): The default string conversion routines "
              "use the symbol set 0-9, A-Z and therefore support only up to base 36.  You "
              "tried a conversion with a base over 36; write your own string conversion "
              "routine.";
    if (base < 2) throw "BigUnsignedInABase(std::string, Base): The base must be at least 2";
    // The digit count is a 32-bit index; a longer text must not be cut silently.
    if (s.size() > std::numeric_limits<Index>::max())
        throw "BigUnsignedInABase(std::string, Base): Input too long";

    const Index n = Index(s.size());
    allocate(n);
    for (Index i = 0; i < n; ++i) {
        // Index i reads the character i places from the end, so the last character becomes digit
        // 0; "007" then loses its two zeros in zapLeadingZeros.
        const char c = s[n - 1 - i];
        Digit d;
        if (c >= '0' && c <= '9')
            d = Digit(c - '0');
        else if (c >= 'A' && c <= 'Z')
            d = Digit(c - 'A' + 10);
        else if (c >= 'a' && c <= 'z')
            d = Digit(c - 'a' + 10);
        else
            throw "BigUnsignedInABase(std::string, Base): Bad symbol in input.  Only 0-9, A-Z, "
                  "a-z are accepted.";
        if (d >= base) throw static_cast<const char*>(kDigitTooLarge);
        blk[i] = d;
    }
    len = n;
    zapLeadingZeros();
}

BigUnsignedInABase::operator BigUnsigned() const {
    // Horner's scheme from the most significant digit: acc = acc * base + digit.
    std::vector<Blk> acc;
    // Example: digits 2, 1 in base 10 (text "12"): digit 1 finds acc empty and is pushed as the
    // carry; digit 2 then makes the block 1 * 10 + 2 = 12.
    for (Index i = len; i-- > 0;) {
        Blk carry = blk[i];
        for (Blk& b : acc) {
            const Wide t = Wide(b) * base + carry;
            b = Blk(t);
            carry = Blk(t >> BigUnsigned::N);
        }
        if (carry != 0) acc.push_back(carry);
    }
    return BigUnsigned(acc.data(), BigUnsigned::Index(acc.size()));
}

BigUnsignedInABase::operator std::string() const {
    if (base > 36)
        throw "BigUnsignedInABase ==> std::string: The default string conversion routines use "
              "the symbol set 0-9, A-Z and therefore support only up to base 36.  You tried a "
              "conversion with a base over 36; write your own string conversion routine.";
    if (len == 0) return "0";
    std::string s(len, '0');
    for (Index i = 0; i < len; ++i) {
        const Digit d = blk[len - 1 - i];
        s[i] = d < 10 ? char('0' + d) : char('A' + (d - 10));
    }
    return s;
}

void BigUnsignedInABase::zapLeadingZeros() noexcept {
    while (len > 0 && blk[len - 1] == 0) --len;
}
