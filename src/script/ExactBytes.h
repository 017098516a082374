#pragma once

// Exact bytes between the plug-in and page script. Script strings are text: bytes that are
// not UTF-8 (a decrypted PDF) cannot pass through them unchanged, so binary output travels
// as Base64 text (npResult's xmlBase64, saveToFile's "base64" form). Any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace ExactBytes {

// Characters of the Base64 of `length` bytes.
std::size_t Base64Size(std::size_t length);

// Writes the Base64 of `length` bytes at `data` to `text`: Base64Size(length) characters in
// one line without line breaks, then a NUL.
void ToBase64(const char* data, std::size_t length, char* text);

// The bytes `text` encodes; line breaks and blanks between the characters are allowed.
// False (and `bytes` empty) for any other character or a text that ends in a broken group.
bool FromBase64(std::string_view text, std::string& bytes);

}  // namespace ExactBytes
