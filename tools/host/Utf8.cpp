/*
 * Converts between standard UTF-8 and Duktape's internal form, in which a character above U+FFFF
 * is two 3-byte surrogate sequences. Each direction first scans quickly for the first byte that
 * could need a change and copies everything before it in one block. When no such byte exists, the
 * input comes back unchanged. After that, each direction alternates between rewriting one sequence
 * and block-copying up to the next candidate. AppendUtf8 writes a value below 0x10000 as 3 bytes
 * and larger values as 4 bytes; it also writes single surrogate halves.
 */
#include "host/Utf8.h"

#include <cstdint>
#include <cstring>

namespace host {

namespace {

// The byte is read as unsigned, so comparisons with 0x80 and above work whatever the signedness of
// char.
uint8_t At(const char* bytes, std::size_t i) { return static_cast<uint8_t>(bytes[i]); }

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Where the next byte ED (the lead of a 3-byte surrogate) is at or after `from`, or `length`.
std::size_t NextSurrogateLead(const char* bytes, std::size_t from, std::size_t length) {
    // Requires from <= length. A found byte is only a candidate; SurrogateAt confirms it.
    const void* found = std::memchr(bytes + from, 0xED, length - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes) : length;
}

// Where the next byte F0..FF (a 4-byte lead or not UTF-8 at all) is at or after `from`, or
// `length`. Eight bytes at a time: a byte's top bit ANDed with its next three bits.
std::size_t NextHighLead(const char* bytes, std::size_t from, std::size_t length) {
    std::size_t i = from;
    // Shifting by 1, 2 and 3 brings bits 6, 5 and 4 of each byte up to bit 7 of that same byte.
    // The mask keeps bit 7 only where the top four bits are all set, which means the byte is at
    // least 0xF0. 0xF0 gives a hit, while 0xE0 lacks bit 4 and does not. This works the same on
    // either byte order.
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word & (word << 1) & (word << 2) & (word << 3) & 0x8080808080808080u) break;
    }
    while (i < length && At(bytes, i) < 0xF0) ++i;
    return i;
}

// A 3-byte sequence ED A0..BF xx encodes a surrogate; 0 when there is none at i.
uint32_t SurrogateAt(const char* bytes, std::size_t length, std::size_t i) {
    // All three bytes must be present. A second byte in A0..BF is what puts the value in
    // D800..DFFF: ED A0 80 gives 0xD000 | (0x20 << 6) = 0xD800.
    if (i + 2 >= length || At(bytes, i) != 0xED) return 0;
    const uint8_t second = At(bytes, i + 1);
    if (second < 0xA0 || second > 0xBF || !IsContinuation(At(bytes, i + 2))) return 0;
    return 0xD000u | (uint32_t(second & 0x3F) << 6) | (At(bytes, i + 2) & 0x3F);
}

void AppendUtf8(uint32_t code, std::string& out) {
    // Values below 0x10000, surrogate halves included, take 3 bytes: 0xFFFD gives EF BF BD.
    if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
        return;
    }
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

std::string ToUtf8(const char* bytes, std::size_t length) {
    std::size_t i = NextSurrogateLead(bytes, 0, length);
    std::string out(bytes, i);
    if (i == length) return out;
    // The output is never longer than the input: a 6-byte pair becomes 4 bytes, and a 3-byte lone
    // surrogate becomes the 3 bytes of U+FFFD.
    out.reserve(length);
    while (i < length) {
        const uint32_t high = SurrogateAt(bytes, length, i);
        if (!high) {
            const std::size_t next = NextSurrogateLead(bytes, i + 1, length);
            out.append(bytes + i, next - i);
            i = next;
            continue;
        }
        // A pair counts only when a high half (D800..DBFF) is followed directly by a low half.
        // SurrogateAt gives 0 or D800..DFFF, so >= DC00 means low. For D83D followed by DE00:
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        const uint32_t low = high <= 0xDBFF ? SurrogateAt(bytes, length, i + 3) : 0;
        if (low >= 0xDC00) {
            AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00), out);
            i += 6;
        } else {
            // A lone or misordered half consumes only its own 3 bytes, so a sequence right after
            // it is examined on the next pass.
            AppendUtf8(0xFFFD, out);
            i += 3;
        }
    }
    return out;
}

std::string FromUtf8(const char* bytes, std::size_t length) {
    std::size_t i = NextHighLead(bytes, 0, length);
    std::string out(bytes, i);
    if (i == length) return out;
    // Each 4-byte sequence grows to 6 bytes, so the output is at most one and a half times the
    // input.
    out.reserve(length + length / 2);
    while (i < length) {
        const uint8_t lead = At(bytes, i);
        // All four bytes must be present and the last three must be continuations. The range check
        // drops overlong forms below 0x10000 and values above 0x10FFFF; such bytes fall through
        // and are copied unchanged.
        if (lead >= 0xF0 && lead <= 0xF4 && i + 3 < length && IsContinuation(At(bytes, i + 1)) &&
            IsContinuation(At(bytes, i + 2)) && IsContinuation(At(bytes, i + 3))) {
            const uint32_t code =
                (uint32_t(lead & 0x07) << 18) | (uint32_t(At(bytes, i + 1) & 0x3F) << 12) |
                (uint32_t(At(bytes, i + 2) & 0x3F) << 6) | (At(bytes, i + 3) & 0x3F);
            if (code >= 0x10000 && code <= 0x10FFFF) {
                // For U+1F600, 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives
                // DE00.
                AppendUtf8(0xD800 + ((code - 0x10000) >> 10), out);
                AppendUtf8(0xDC00 + ((code - 0x10000) & 0x3FF), out);
                i += 4;
                continue;
            }
        }
        // The search starts at i + 1, so a lead byte that was not rewritten is copied and the loop
        // still advances.
        const std::size_t next = NextHighLead(bytes, i + 1, length);
        out.append(bytes + i, next - i);
        i = next;
    }
    return out;
}

}  // namespace host
