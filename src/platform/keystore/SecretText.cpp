#include <openssl/crypto.h>

#include "platform/keystore/KeySource.h"

namespace Platform {

void SecretText::Assign(const char* text, size_t length) {
    Clear();
    text_.assign(text, length);
}

void SecretText::Clear() {
    // The whole buffer, also what a longer former secret left beyond the current length.
    text_.resize(text_.capacity());
    OPENSSL_cleanse(&text_[0], text_.size());
    text_.clear();
}

}  // namespace Platform
