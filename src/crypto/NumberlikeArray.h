#pragma once

#include <algorithm>
#include <utility>

// The owned block array under BigUnsigned (blocks of a magnitude) and BigUnsignedInABase
// (digits): a capacity, the number of blocks in use and the blocks, least significant
// first. It knows nothing of what the blocks mean; the derived classes keep their own
// invariants (no high-order zero blocks).
//
// Copying allocates exactly the used length; assignment reuses the present array when it
// is large enough. Every operation either completes or leaves the object as it was: a
// new array is obtained before the old one is given up.
template <class Blk>
class NumberlikeArray {
public:
    typedef unsigned int Index;
    // Bits per block.
    static constexpr unsigned int N = 8 * sizeof(Blk);

    NumberlikeArray() noexcept : cap(0), len(0), blk(nullptr) {}

    // Empty, with room for `c` blocks.
    explicit NumberlikeArray(Index c) : cap(c), len(0), blk(c ? new Blk[c] : nullptr) {}

    // Copies `blen` blocks from `b` (which may be null when `blen` is 0).
    NumberlikeArray(const Blk* b, Index blen)
        : cap(blen), len(blen), blk(blen ? new Blk[blen] : nullptr) {
        std::copy(b, b + blen, blk);
    }

    NumberlikeArray(const NumberlikeArray& x) : NumberlikeArray(x.blk, x.len) {}

    NumberlikeArray(NumberlikeArray&& x) noexcept : cap(x.cap), len(x.len), blk(x.blk) {
        x.cap = 0;
        x.len = 0;
        x.blk = nullptr;
    }

    NumberlikeArray& operator=(const NumberlikeArray& x) {
        if (this != &x) {
            allocate(x.len);
            std::copy(x.blk, x.blk + x.len, blk);
            len = x.len;
        }
        return *this;
    }

    NumberlikeArray& operator=(NumberlikeArray&& x) noexcept {
        if (this != &x) {
            NumberlikeArray tmp(std::move(x));
            swap(tmp);
        }
        return *this;
    }

    ~NumberlikeArray() { delete[] blk; }

    void swap(NumberlikeArray& x) noexcept {
        std::swap(cap, x.cap);
        std::swap(len, x.len);
        std::swap(blk, x.blk);
    }

    // Makes room for at least `c` blocks; the blocks are lost when a new array is needed
    // (the length is then 0).
    void allocate(Index c) {
        if (c > cap) {
            Blk* fresh = new Blk[c];
            delete[] blk;
            blk = fresh;
            cap = c;
            len = 0;
        }
    }

    // Makes room for at least `c` blocks, keeping the blocks in use.
    void allocateAndCopy(Index c) {
        if (c > cap) {
            Blk* fresh = new Blk[c];
            std::copy(blk, blk + len, fresh);
            delete[] blk;
            blk = fresh;
            cap = c;
        }
    }

    Index getCapacity() const { return cap; }
    Index getLength() const { return len; }
    // Block `i`, or 0 beyond the length.
    Blk getBlock(Index i) const { return i < len ? blk[i] : Blk(0); }
    bool isEmpty() const { return len == 0; }

    // Same length and same blocks; the capacity does not count.
    bool operator==(const NumberlikeArray& x) const {
        return len == x.len && std::equal(blk, blk + len, x.blk);
    }
    bool operator!=(const NumberlikeArray& x) const { return !(*this == x); }

protected:
    Index cap;
    Index len;
    Blk* blk;
};
