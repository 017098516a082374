#include "crypto/Certificate.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "crypto/BigIntegerUtils.h"

extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}

namespace Crypto {

namespace {

// libb64 counts lengths in int; larger inputs go through in pieces, its state carrying
// over between calls (a multiple of 3 lets encoder pieces end on whole groups).
const size_t kChunk = size_t(INT_MAX) / 3 * 3;
// Characters per base64 line (18 groups).
const size_t kLineLength = 72;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void decodeBase64(const char* text, size_t length, ByteBuffer& out) {
    // Three bytes per four characters, up to two for a partial last group, and one spare:
    // the decoder stores a partial byte one place beyond the whole bytes it reports.
    std::vector<unsigned char> bytes(length / 4 * 3 + 4);
    base64_decodestate state;
    base64_init_decodestate(&state);
    size_t produced = 0;
    for (size_t done = 0; done < length;) {
        const size_t piece = std::min(kChunk, length - done);
        produced += base64_decode_block(text + done, int(piece),
                                        reinterpret_cast<char*>(bytes.data() + produced), &state);
        done += piece;
    }
    bytes.resize(produced);
    out.swap(bytes);
}

}  // namespace

unsigned char* Certificate::ReverseData(unsigned char* dst, const unsigned char* src,
                                        unsigned int length) {
    if (length == 0) return dst;
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst);
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    if (d + length <= s || s + length <= d) {
        std::reverse_copy(src, src + length, dst);
    } else if (dst == src) {
        std::reverse(dst, dst + length);
    } else {
        const std::vector<unsigned char> copy(src, src + length);
        std::reverse_copy(copy.begin(), copy.end(), dst);
    }
    return dst;
}

void Certificate::HexToByteBuffer(const std::string& hex, ByteBuffer& out) {
    enum State { High, Low, Separator };
    ByteBuffer bytes;
    State state = High;
    int high = 0;
    for (const char c : hex) {
        switch (state) {
            case High:
                high = hexValue(c);
                if (high < 0) {
                    out.clear();
                    return;
                }
                state = Low;
                break;
            case Low: {
                const int low = hexValue(c);
                if (low < 0) {
                    out.clear();
                    return;
                }
                bytes.push_back(static_cast<unsigned char>(high << 4 | low));
                state = Separator;
                break;
            }
            case Separator:
                if (c != ' ' && c != ':') {
                    out.clear();
                    return;
                }
                state = High;
                break;
        }
    }
    out.swap(bytes);
}

std::string Certificate::ByteBufferToHex(const ByteBuffer& buffer) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    if (buffer.empty()) return text;
    text.reserve(buffer.size() * 3 - 1);
    for (size_t i = 0; i < buffer.size(); ++i) {
        if (i > 0) text += ' ';
        text += kDigits[buffer[i] >> 4];
        text += kDigits[buffer[i] & 0x0f];
    }
    return text;
}

void Certificate::Base64ToByteBuffer(const char* text, ByteBuffer& out) {
    if (text == nullptr) {
        out.clear();
        return;
    }
    decodeBase64(text, std::strlen(text), out);
}

void Certificate::Base64ToByteBuffer(const std::string& text, ByteBuffer& out) {
    decodeBase64(text.data(), text.size(), out);
}

void Certificate::ByteBufferToBase64(const ByteBuffer& in, std::string& out) {
    if (in.empty()) {
        out.clear();
        return;
    }
    // Four characters a group of three bytes, one line feed after every 18 groups and one
    // after the last; one spare for the encoder's padding step.
    const size_t groups = (in.size() + 2) / 3;
    std::string text(groups * 4 + groups / 18 + 2, '\0');
    base64_encodestate state;
    base64_init_encodestate(&state);
    size_t written = 0;
    for (size_t done = 0; done < in.size();) {
        const size_t piece = std::min(kChunk, in.size() - done);
        written += base64_encode_block(reinterpret_cast<const char*>(in.data() + done), int(piece),
                                       &text[written], &state);
        done += piece;
    }
    written += base64_encode_blockend(&text[written], &state);
    text.resize(written);
    // libb64 ends the text with a line feed, which goes. It breaks lines only inside full
    // groups, so when a padded last group completes a line, that line's own feed is the
    // final one; it stays, as after every other full line.
    const size_t lineStart = text.rfind('\n', text.size() - 2);
    const size_t lastLine = text.size() - 1 - (lineStart == std::string::npos ? 0 : lineStart + 1);
    if (lastLine != kLineLength) text.pop_back();
    out.swap(text);
}

ByteBuffer Certificate::BigIntegerToByteBuffer(const BigInteger& x) {
    const BigUnsigned& mag = x.getMagnitude();
    ByteBuffer bytes;
    bytes.reserve(size_t(mag.getLength()) * sizeof(BigUnsigned::Blk));
    for (BigUnsigned::Index i = 0; i < mag.getLength(); ++i) {
        const BigUnsigned::Blk block = mag.getBlock(i);
        for (unsigned int j = 0; j < sizeof(block); ++j)
            bytes.push_back(static_cast<unsigned char>(block >> (8 * j)));
    }
    while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
    return bytes;
}

void Certificate::BigIntegerToBase64(const BigInteger& x, std::string& out) {
    ByteBufferToBase64(BigIntegerToByteBuffer(x), out);
}

BigInteger Certificate::Base64ToBigInteger(const char* text) {
    ByteBuffer bytes;
    Base64ToByteBuffer(text, bytes);
    return dataToBigInteger<unsigned char>(bytes.data(), BigInteger::Index(bytes.size()),
                                           BigInteger::positive);
}

BigInteger Certificate::Base64ToBigInteger(const std::string& text) {
    ByteBuffer bytes;
    Base64ToByteBuffer(text, bytes);
    return dataToBigInteger<unsigned char>(bytes.data(), BigInteger::Index(bytes.size()),
                                           BigInteger::positive);
}

BigInteger Certificate::HexToSerialNumber(const std::string& hex) {
    ByteBuffer bytes;
    HexToByteBuffer(hex, bytes);
    std::reverse(bytes.begin(), bytes.end());
    return dataToBigInteger<unsigned char>(bytes.data(), BigInteger::Index(bytes.size()),
                                           BigInteger::positive);
}

std::string Certificate::SerialNumToHex(const BigInteger& serial) {
    ByteBuffer bytes = BigIntegerToByteBuffer(serial);
    std::reverse(bytes.begin(), bytes.end());
    return ByteBufferToHex(bytes);
}

}  // namespace Crypto
