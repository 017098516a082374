#pragma once

// Exact bytes between the plug-in and page script. Script strings are text: bytes that are
// not UTF-8 (a decrypted PDF) cannot pass through them unchanged, so binary output travels
// as Base64 text (npResult's xmlBase64, saveToFile's "base64" form). Any thread.

#include <cstddef>
#include <string>

namespace ExactBytes {

// Base64 of `length` bytes at `data`, in one line without line breaks ("" for none).
std::string ToBase64(const char* data, std::size_t length);

// The bytes `text` encodes; line breaks and blanks between the characters are allowed.
// False (and `bytes` empty) for any other character or a text that ends in a broken group.
bool FromBase64(const std::string& text, std::string& bytes);

}  // namespace ExactBytes
