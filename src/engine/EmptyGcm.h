#pragma once

// AES-GCM over empty content (an empty file), which the XML-security library refuses to
// decrypt: its cipher text is nothing but the 96-bit IV and the 128-bit tag. Any thread.

#include <string>
#include <vector>

// Whether `cipherValue` is IV and tag of empty content that check out under `key`.
bool IsAuthenticEmptyGcm(const std::vector<unsigned char>& key, const std::string& cipherValue);
