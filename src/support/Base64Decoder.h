#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "support/OpenSslHandles.h"

// Base64 decoding over OpenSSL for a text of any length, handed over in pieces of any size,
// as 8-bit or as UTF-16 text. Blanks (space, tab, CR, LF) between the characters are
// skipped. Any other character outside the alphabet is an error, "-" too: OpenSSL alone
// would take it for the end of the text and drop the rest without a word. So is a text that
// ends in a broken group or goes on after its padding. One text per decoder; any thread.
class Base64Decoder {
public:
    // The most bytes `characters` characters of text decode to.
    static std::size_t MaxBytes(std::size_t characters) { return characters / 4 * 3; }

    // The bytes go to `out`, which must hold MaxBytes of all the characters that will be
    // added; not owned, it outlives the decoder.
    explicit Base64Decoder(unsigned char* out);
    Base64Decoder(const Base64Decoder&) = delete;
    Base64Decoder& operator=(const Base64Decoder&) = delete;

    // Decodes the next piece of the text; false when it is not Base64.
    bool Add(std::string_view text);
    bool Add(std::u16string_view text);
    // Ends the text; false when it is not Base64 (after a false Add, always).
    bool Finish();
    // The bytes written to `out` so far.
    std::size_t Length() const { return length_; }

private:
    template <typename Char>
    bool AddText(std::basic_string_view<Char> text);

    unsigned char* out_;
    std::size_t length_ = 0;
    bool failed_ = false;
    OpenSsl::EvpEncodeCtxPtr ctx_;
    std::vector<unsigned char> narrow_;  // the piece in hand, as OpenSSL reads it
};
