#include "script/ExactBytes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace ExactBytes {

namespace {

// EVP's block functions take int lengths; pieces keep any text within them.
constexpr std::size_t kPiece = 3 * 1024 * 1024;

struct EncodeCtxFree {
    void operator()(EVP_ENCODE_CTX* ctx) const { EVP_ENCODE_CTX_free(ctx); }
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string ToBase64(const char* data, std::size_t length) {
    // Room for the NUL EncodeBlock writes after each piece.
    std::string text((length + 2) / 3 * 4 + 1, '\0');
    std::size_t written = 0;
    for (std::size_t done = 0; done < length;) {
        // Whole groups of three, so that only the last piece is padded.
        const std::size_t piece = std::min(kPiece, length - done);
        written += static_cast<std::size_t>(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(&text[written]),
            reinterpret_cast<const unsigned char*>(data + done), static_cast<int>(piece)));
        done += piece;
    }
    text.resize(written);
    return text;
}

bool FromBase64(const std::string& text, std::string& bytes) {
    bytes.clear();
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text)
        if (!IsBlank(c)) clean.push_back(c);
    if (clean.size() % 4 != 0) return false;
    std::unique_ptr<EVP_ENCODE_CTX, EncodeCtxFree> ctx(EVP_ENCODE_CTX_new());
    if (!ctx) return false;
    EVP_DecodeInit(ctx.get());
    bytes.resize(clean.size() / 4 * 3 + 3);
    std::size_t produced = 0;
    for (std::size_t done = 0; done < clean.size();) {
        const std::size_t piece = std::min(kPiece, clean.size() - done);
        int written = 0;
        if (EVP_DecodeUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&bytes[produced]),
                             &written, reinterpret_cast<const unsigned char*>(clean.data() + done),
                             static_cast<int>(piece)) < 0) {
            bytes.clear();
            return false;
        }
        produced += static_cast<std::size_t>(written);
        done += piece;
    }
    int last = 0;
    if (EVP_DecodeFinal(ctx.get(), reinterpret_cast<unsigned char*>(&bytes[produced]), &last) < 0) {
        bytes.clear();
        return false;
    }
    bytes.resize(produced + static_cast<std::size_t>(last));
    return true;
}

}  // namespace ExactBytes
