/*
 * Keeps secret text in a std::string whose whole buffer, up to its capacity, is overwritten with
 * OPENSSL_cleanse before each new assignment.
 */
#include <openssl/crypto.h>

#include "platform/keystore/KeySource.h"

namespace Platform {

void SecretText::Assign(const char* text, size_t length) {
    Clear();
    text_.assign(text, length);
}

void WipeText(std::string& text) {
    text.resize(text.capacity());
    OPENSSL_cleanse(&text[0], text.size());
    text.clear();
}

void SecretText::Clear() { WipeText(text_); }

}  // namespace Platform
