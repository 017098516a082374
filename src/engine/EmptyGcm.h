#pragma once

// AES-GCM over empty content, which the XML-security library gets wrong both ways: it
// writes only the 16-byte tag (the IV is lost, nobody can decrypt it) and refuses a cipher
// text of nothing but IV and tag. These write and check the standard form: a 96-bit IV and
// the 128-bit tag of no data, Base64. Any thread.

#include <string>
#include <vector>

// Whether `cipherValue` (the Base64 text of a CipherValue) is too short to hold IV and tag:
// the library's output for empty content.
bool IsBrokenEmptyGcm(const std::string& cipherValue);

// The CipherValue text of empty content under `key` (16, 24 or 32 bytes) with a random
// IV. Empty when the key has another length or OpenSSL fails.
std::string EmptyGcmCipherValue(const std::vector<unsigned char>& key);

// Whether `cipherValue` is IV and tag of empty content that check out under `key`.
bool IsAuthenticEmptyGcm(const std::vector<unsigned char>& key, const std::string& cipherValue);
