#include "script/ExactBytes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "support/OpenSslHandles.h"

namespace ExactBytes {

namespace {

// EVP's block functions take int lengths; pieces keep any text within them.
constexpr std::size_t kPiece = 3 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::size_t Base64Size(std::size_t length) { return (length + 2) / 3 * 4; }

void ToBase64(const char* data, std::size_t length, char* text) {
    std::size_t written = 0;
    text[0] = '\0';
    for (std::size_t done = 0; done < length;) {
        // Whole groups of three, so that only the last piece is padded; EncodeBlock ends
        // each piece with a NUL.
        const std::size_t piece = std::min(kPiece, length - done);
        written += static_cast<std::size_t>(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(text + written),
            reinterpret_cast<const unsigned char*>(data + done), static_cast<int>(piece)));
        done += piece;
    }
}

bool FromBase64(std::string_view text, std::string& bytes) {
    bytes.clear();
    const std::size_t characters =
        text.size() - static_cast<std::size_t>(std::count_if(text.begin(), text.end(), IsBlank));
    if (characters % 4 != 0) return false;
    OpenSsl::EvpEncodeCtxPtr ctx(EVP_ENCODE_CTX_new());
    if (!ctx) return false;
    EVP_DecodeInit(ctx.get());
    bytes.resize(characters / 4 * 3 + 3);
    // The characters without blanks, a piece at a time.
    std::string piece;
    piece.reserve(std::min(kPiece, characters));
    std::size_t produced = 0;
    for (std::size_t done = 0; done < text.size();) {
        piece.clear();
        for (; done < text.size() && piece.size() < kPiece; ++done)
            if (!IsBlank(text[done])) piece.push_back(text[done]);
        int written = 0;
        if (EVP_DecodeUpdate(ctx.get(), reinterpret_cast<unsigned char*>(&bytes[produced]),
                             &written, reinterpret_cast<const unsigned char*>(piece.data()),
                             static_cast<int>(piece.size())) < 0) {
            bytes.clear();
            return false;
        }
        produced += static_cast<std::size_t>(written);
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
