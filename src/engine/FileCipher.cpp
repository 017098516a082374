/*
 * Encrypts a byte stream into the Base64 CipherValue text of XML Encryption, and decrypts such
 * text back, with OpenSSL's EVP ciphers in 64 KiB pieces. Encryption feeds the IV, the cipher text
 * and the GCM tag through an incremental Base64 encoder into one string. Decryption decodes the
 * whole text into one buffer and decrypts that buffer onto itself. Every failure goes through
 * Fail.
 */
#include "engine/FileCipher.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <xercesc/util/BinInputStream.hpp>
#include <xsec/enc/XSECCryptoException.hpp>

#include "support/Base64Decoder.h"
#include "support/OpenSslHandles.h"

namespace {

// This is the size of each read and decrypt step; the output buffers add one cipher block, which
// is the most an update can emit beyond its input.
constexpr std::size_t kPiece = 64 * 1024;
constexpr int kGcmIvBytes = 12;
constexpr int kGcmTagBytes = 16;

// Clearing the queue keeps this failure's OpenSSL errors from being left behind for later,
// unrelated error checks.
[[noreturn]] void Fail(const char* text) {
    ERR_clear_error();
    throw XSECCryptoException(XSECCryptoException::SymmetricError, text);
}

// Base64 of everything appended, in lines of 64 characters.
class Base64Writer {
public:
    // The writer appends to the caller's string by reference, so that string must outlive the
    // writer.
    explicit Base64Writer(std::string& text) : text_(text), ctx_(EVP_ENCODE_CTX_new()) {
        if (!ctx_) Fail("Cannot encode the cipher text");
        EVP_EncodeInit(ctx_.get());
    }
    void Append(const unsigned char* bytes, int length) {
        if (length <= 0) return;
        // At most 65 characters per 48 bytes, and a line of what was held back.
        const std::size_t at = text_.size();
        // EVP_EncodeUpdate writes 65 characters (64 and a newline) per 48 bytes. For example, 100
        // bytes reserve 2*65+132 = 262 characters, and the string then shrinks to what was
        // written.
        text_.resize(at + static_cast<std::size_t>(length) / 48 * 65 + 132);
        int written = 0;
        if (EVP_EncodeUpdate(ctx_.get(), reinterpret_cast<unsigned char*>(&text_[at]), &written,
                             bytes, length) != 1)
            Fail("Cannot encode the cipher text");
        text_.resize(at + static_cast<std::size_t>(written));
    }
    void Finish() {
        const std::size_t at = text_.size();
        text_.resize(at + 132);
        int written = 0;
        EVP_EncodeFinal(ctx_.get(), reinterpret_cast<unsigned char*>(&text_[at]), &written);
        text_.resize(at + static_cast<std::size_t>(written));
    }

private:
    std::string& text_;
    OpenSsl::EvpEncodeCtxPtr ctx_;
};

}  // namespace

std::string EncryptStreamToBase64(xercesc::BinInputStream& input,
                                  const std::vector<unsigned char>& key,
                                  const XencAlgorithms& algorithms) {
    // Any key type other than AES-256 gets Triple-DES CBC.
    const bool gcm = algorithms.keyType == XSECCryptoSymmetricKey::KEY_AES_256;
    const EVP_CIPHER* cipher = gcm ? EVP_aes_256_gcm() : EVP_des_ede3_cbc();
    if (key.size() != static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher)))
        Fail("The content key does not fit the cipher");
    const int ivBytes = gcm ? kGcmIvBytes : EVP_CIPHER_get_iv_length(cipher);
    unsigned char iv[EVP_MAX_IV_LENGTH];
    OpenSsl::EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    // The cipher is set first without a key, so that the GCM IV length can be set to 12 bytes
    // before the key and IV are loaded.
    if (!ctx || RAND_bytes(iv, ivBytes) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        (gcm && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, ivBytes, nullptr) != 1) ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv) != 1)
        Fail("Cannot start the content cipher");

    std::string text;
    Base64Writer base64(text);
    // The IV leads the Base64 text, which is where DecryptBase64 takes it from.
    base64.Append(iv, ivBytes);
    std::vector<unsigned char> plain(kPiece);
    std::vector<unsigned char> encrypted(kPiece + EVP_MAX_BLOCK_LENGTH);
    int written = 0;
    for (;;) {
        const XMLSize_t got = input.readBytes(plain.data(), kPiece);
        if (got == 0) break;
        if (EVP_EncryptUpdate(ctx.get(), encrypted.data(), &written, plain.data(),
                              static_cast<int>(got)) != 1)
            Fail("Cannot encrypt the content");
        base64.Append(encrypted.data(), written);
    }
    // CBC padding as XML Encryption reads it: the last byte counts the padding bytes.
    if (EVP_EncryptFinal_ex(ctx.get(), encrypted.data(), &written) != 1)
        Fail("Cannot encrypt the content");
    base64.Append(encrypted.data(), written);
    if (gcm) {
        unsigned char tag[kGcmTagBytes];
        if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, tag) != 1)
            Fail("Cannot finish the content cipher");
        base64.Append(tag, kGcmTagBytes);
    }
    base64.Finish();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

PlainBytes DecryptBase64(const std::vector<std::u16string_view>& base64,
                         const std::vector<unsigned char>& key, const EVP_CIPHER* cipher) {
    if (!cipher || key.size() != static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher)))
        Fail("The content key does not fit the cipher");
    std::size_t characters = 0;
    for (const std::u16string_view piece : base64) characters += piece.size();
    // The plain bytes replace the cipher text in the same buffer, behind the reading point.
    PlainBytes plain;
    // Decoding yields at most 3 bytes per 4 characters; for example, 16 characters give at most 12
    // bytes. The 8 spare bytes leave room for the closing NUL.
    plain.bytes.reset(new char[characters / 4 * 3 + 8]);
    auto* data = reinterpret_cast<unsigned char*>(plain.bytes.get());
    Base64Decoder decoder(data);
    for (const std::u16string_view piece : base64)
        if (!decoder.Add(piece)) break;
    if (!decoder.Finish()) Fail("The cipher text is not Base64");
    const std::size_t decoded = decoder.Length();

    const bool gcm = EVP_CIPHER_get_mode(cipher) == EVP_CIPH_GCM_MODE;
    const std::size_t ivBytes =
        gcm ? kGcmIvBytes : static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher));
    const std::size_t tagBytes = gcm ? kGcmTagBytes : 0;
    // The IV (and, for GCM, the tag) must be present. An empty cipher part passes this check, and
    // CBC then fails at the padding check.
    if (decoded < ivBytes + tagBytes) Fail("The cipher text is too short");
    const std::size_t end = decoded - tagBytes;
    OpenSsl::EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    // Padding is switched off so that it can be removed below by its last byte alone. The IV is
    // taken from the start of the decoded bytes, and the GCM tag from the bytes behind the cipher
    // text.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        (gcm &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmIvBytes, nullptr) != 1) ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), data) != 1 ||
        (gcm &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, data + end) != 1) ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        Fail("Cannot start the content cipher");

    std::vector<unsigned char> piece(kPiece + EVP_MAX_BLOCK_LENGTH);
    std::size_t length = 0;
    int written = 0;
    // Only the bytes between the IV and the tag are decrypted.
    for (std::size_t at = ivBytes; at < end; at += kPiece) {
        const std::size_t count = std::min(kPiece, end - at);
        if (EVP_DecryptUpdate(ctx.get(), piece.data(), &written, data + at,
                              static_cast<int>(count)) != 1)
            Fail("Cannot decrypt the content");
        std::memcpy(data + length, piece.data(), static_cast<std::size_t>(written));
        length += static_cast<std::size_t>(written);
    }
    // GCM checks its tag here; CBC fails on a last block cut short.
    if (EVP_DecryptFinal_ex(ctx.get(), piece.data(), &written) != 1)
        Fail("Cannot decrypt the content");
    std::memcpy(data + length, piece.data(), static_cast<std::size_t>(written));
    length += static_cast<std::size_t>(written);
    if (!gcm) {
        // For example, with 8-byte blocks a last byte of 3 drops 3 bytes. A last byte of 0, or one
        // larger than a block or than the plain bytes, fails, and so does empty plain text.
        const std::size_t padding = length > 0 ? data[length - 1] : 0;
        if (padding == 0 || padding > static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher)) ||
            padding > length)
            Fail("The padding of the content is wrong");
        length -= padding;
    }
    plain.length = length;
    // The terminator fits because the plain bytes never outnumber the decoded ones.
    plain.bytes[length] = '\0';
    return plain;
}
