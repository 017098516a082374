#pragma once

// Helpers shared by the big-integer tests: what a call throws, unsigned __int128 values as
// BigUnsigned and back, and OpenSSL BIGNUMs as an independent oracle for large numbers.

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/BigUnsigned.h"
#include "support/OpenSslHandles.h"

namespace bigtest {

__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 S128;

// The text of the `const char*` that `f` throws; a marker when it throws nothing or
// something else.
template <class F>
std::string ThrownText(F&& f) {
    try {
        f();
    } catch (const char* text) {
        return text;
    } catch (...) {
        return "<exception of another type>";
    }
    return "<nothing thrown>";
}

inline BigUnsigned FromU128(U128 v) {
    const BigUnsigned::Blk blocks[2] = {BigUnsigned::Blk(v), BigUnsigned::Blk(v >> 64)};
    return BigUnsigned(blocks, 2);
}

inline U128 ToU128(const BigUnsigned& x) {
    EXPECT_LE(x.getLength(), 2u);
    return (U128(x.getBlock(1)) << 64) | x.getBlock(0);
}

inline std::string U128ToDecimal(U128 v) {
    if (v == 0) return "0";
    std::string s;
    for (; v != 0; v /= 10) s.insert(s.begin(), char('0' + int(v % 10)));
    return s;
}

inline std::string S128ToDecimal(S128 v) {
    return v < 0 ? "-" + U128ToDecimal(U128(0) - U128(v)) : U128ToDecimal(U128(v));
}

// A value below 2^bits with a random bit length in [0, bits].
inline U128 RandomU128(std::mt19937_64& rng, int bits) {
    const int width = int(rng() % (bits + 1));
    if (width == 0) return 0;
    const U128 v = (U128(rng()) << 64) | rng();
    return width == 128 ? v : v & ((U128(1) << width) - 1);
}

inline OpenSsl::BignumPtr ToBn(const BigUnsigned& x) {
    std::vector<unsigned char> bytes;
    for (BigUnsigned::Index i = 0; i < x.getLength(); ++i) {
        for (int j = 0; j < 8; ++j) bytes.push_back((unsigned char)(x.getBlock(i) >> (8 * j)));
    }
    return OpenSsl::BignumPtr(BN_lebin2bn(bytes.data(), int(bytes.size()), nullptr));
}

inline BigUnsigned FromBn(const BIGNUM* bn) {
    const int blocks = (BN_num_bytes(bn) + 7) / 8;
    std::vector<unsigned char> bytes(size_t(blocks) * 8);
    BN_bn2lebinpad(bn, bytes.data(), int(bytes.size()));
    std::vector<BigUnsigned::Blk> b(blocks, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        b[i / 8] |= BigUnsigned::Blk(bytes[i]) << (8 * (i % 8));
    return BigUnsigned(b.data(), BigUnsigned::Index(blocks));
}

// Blocks chosen to provoke carries, borrows and the rare steps of long division: zero,
// one, the top bit alone, all ones, or random.
inline BigUnsigned RandomPatterned(std::mt19937_64& rng, unsigned maxBlocks) {
    const unsigned n = unsigned(rng() % (maxBlocks + 1));
    std::vector<BigUnsigned::Blk> blocks(n);
    for (auto& b : blocks) {
        switch (rng() % 5) {
            case 0:
                b = 0;
                break;
            case 1:
                b = 1;
                break;
            case 2:
                b = 1UL << 63;
                break;
            case 3:
                b = ~0UL;
                break;
            default:
                b = rng();
                break;
        }
    }
    return BigUnsigned(blocks.data(), n);
}

}  // namespace bigtest
