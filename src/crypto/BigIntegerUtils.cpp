/*
 * Converts big integers to and from base-10 text through BigUnsignedInABase, and prints them on
 * streams as that text.
 */
#include "crypto/BigIntegerUtils.h"

#include <ostream>

#include "crypto/BigUnsignedInABase.h"

std::string bigUnsignedToString(const BigUnsigned& x) {
    return std::string(BigUnsignedInABase(x, 10));
}

std::string bigIntegerToString(const BigInteger& x) {
    const std::string digits = bigUnsignedToString(x.getMagnitude());
    return x.getSign() == BigInteger::negative ? "-" + digits : digits;
}

BigUnsigned stringToBigUnsigned(const std::string& s) {
    return BigUnsigned(BigUnsignedInABase(s, 10));
}

// Only one leading sign is stripped. The negative path goes through the checked-sign constructor,
// which turns a zero magnitude into zero, so "-0" gives 0.
BigInteger stringToBigInteger(const std::string& s) {
    if (!s.empty() && s[0] == '-')
        return BigInteger(stringToBigUnsigned(s.substr(1)), BigInteger::negative);
    if (!s.empty() && s[0] == '+') return BigInteger(stringToBigUnsigned(s.substr(1)));
    return BigInteger(stringToBigUnsigned(s));
}

std::ostream& operator<<(std::ostream& os, const BigUnsigned& x) {
    return os << bigUnsignedToString(x);
}

std::ostream& operator<<(std::ostream& os, const BigInteger& x) {
    return os << bigIntegerToString(x);
}
