#include "script/ExactBytes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "support/Base64Decoder.h"

namespace ExactBytes {

namespace {

// EVP's block functions take int lengths; pieces keep any text within them.
constexpr std::size_t kPiece = 3 * 1024 * 1024;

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
    bytes.assign(Base64Decoder::MaxBytes(text.size()), '\0');
    Base64Decoder decoder(reinterpret_cast<unsigned char*>(bytes.data()));
    if (!decoder.Add(text) || !decoder.Finish()) {
        bytes.clear();
        return false;
    }
    bytes.resize(decoder.Length());
    return true;
}

}  // namespace ExactBytes
