/*
 * Feeds Base64 text to OpenSSL's EVP decoder piece by piece, writing straight into the caller's
 * buffer at out_ + length_. Once failed_ is set, every Add and Finish returns false without
 * calling OpenSSL. That covers the case where no context could be made.
 */
#include "support/Base64Decoder.h"

#include <openssl/evp.h>

#include <algorithm>
#include <type_traits>

namespace {

// EVP's block functions take int lengths; the text goes through in pieces of this size.
constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

Base64Decoder::Base64Decoder(unsigned char* out) : out_(out), ctx_(EVP_ENCODE_CTX_new()) {
    if (ctx_)
        EVP_DecodeInit(ctx_.get());
    else
        failed_ = true;
}

bool Base64Decoder::Add(std::string_view text) { return AddText(text); }

bool Base64Decoder::Add(std::u16string_view text) { return AddText(text); }

template <typename Char>
bool Base64Decoder::AddText(std::basic_string_view<Char> text) {
    // One buffer of at most kPiece bytes is reused for every piece: a 100000-character text goes
    // through as 65536 then 34464.
    narrow_.resize(std::min(kPiece, text.size()));
    for (std::size_t at = 0; !failed_ && at < text.size(); at += kPiece) {
        const std::size_t count = std::min(kPiece, text.size() - at);
        for (std::size_t i = 0; i < count && !failed_; ++i) {
            const auto c = static_cast<std::make_unsigned_t<Char>>(text[at + i]);
            // A UTF-16 unit above 0x7F would change when narrowed to a byte, so it is refused
            // rather than decoded as a different character.
            failed_ = c > 0x7F || c == '-';
            narrow_[i] = static_cast<unsigned char>(c);
        }
        int written = 0;
        failed_ = failed_ || EVP_DecodeUpdate(ctx_.get(), out_ + length_, &written, narrow_.data(),
                                              static_cast<int>(count)) < 0;
        if (!failed_) length_ += static_cast<std::size_t>(written);
    }
    return !failed_;
}

bool Base64Decoder::Finish() {
    int written = 0;
    failed_ = failed_ || EVP_DecodeFinal(ctx_.get(), out_ + length_, &written) != 1;
    if (!failed_) length_ += static_cast<std::size_t>(written);
    return !failed_;
}
