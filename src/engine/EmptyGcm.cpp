/*
 * Checks, with OpenSSL directly, whether an AES-GCM cipher value for empty content authenticates
 * under a key. The Base64 text must decode to exactly a 12-byte IV followed by a 16-byte tag, and
 * the key length chooses AES-128, -192 or -256. A decrypt with no input then succeeds only when
 * the tag matches.
 */
#include "engine/EmptyGcm.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

#include "crypto/Certificate.h"
#include "support/OpenSslHandles.h"

namespace {

constexpr std::size_t kIvBytes = 12;
constexpr int kTagBytes = 16;
// Base64 of IV and tag, 28 bytes, is 40 characters; anything longer holds content.
constexpr std::size_t kLongestText = 64;

const EVP_CIPHER* GcmFor(std::size_t keyBytes) {
    switch (keyBytes) {
        case 16:
            return EVP_aes_128_gcm();
        case 24:
            return EVP_aes_192_gcm();
        case 32:
            return EVP_aes_256_gcm();
        default:
            return nullptr;
    }
}

Crypto::ByteBuffer Decoded(const std::string& text) {
    Crypto::ByteBuffer raw;
    if (text.size() <= kLongestText) Crypto::Certificate::Base64ToByteBuffer(text, raw);
    return raw;
}

}  // namespace

bool IsAuthenticEmptyGcm(const std::vector<unsigned char>& key, const std::string& cipherValue) {
    const EVP_CIPHER* cipher = GcmFor(key.size());
    Crypto::ByteBuffer raw = Decoded(cipherValue);
    // A wrong key length, a text over 64 characters (which is never decoded) or a decoded size
    // other than 28 bytes is rejected before OpenSSL runs.
    if (!cipher || raw.size() != kIvBytes + kTagBytes) return false;
    OpenSsl::EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    unsigned char none[16];
    int written = 0;
    const bool authentic =
        ctx && EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), raw.data()) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, raw.data() + kIvBytes) ==
            1 &&
        EVP_DecryptFinal_ex(ctx.get(), none, &written) == 1;
    // This clears the errors a failed check queued, so that later OpenSSL callers on this thread
    // do not see them.
    ERR_clear_error();
    return authentic;
}
