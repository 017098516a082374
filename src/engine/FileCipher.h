#pragma once

// The cipher text of a whole file as an EncryptedData's CipherValue holds it, made in one
// pass over the file, and the way back: the library's own encryptBinInputStream gathers its
// output in a buffer that grows by small steps, which takes minutes for a file of some tens
// of MB, and its decryption keeps four copies of the Base64 text. Main thread only (the
// input stream's).

#include <openssl/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <xercesc/util/XercesDefs.hpp>

#include "engine/XencAlgorithms.h"

XERCES_CPP_NAMESPACE_BEGIN
class BinInputStream;
XERCES_CPP_NAMESPACE_END

// Base64 (lines of 64 characters) of a random IV, the bytes of `input` encrypted with `key`
// by the content algorithm of `algorithms` (Triple-DES CBC with its padding, or AES-256-GCM
// with its tag after the cipher text), as XML Encryption defines them. Raises the
// stream's exceptions, and XSECCryptoException when the cipher fails.
std::string EncryptStreamToBase64(xercesc::BinInputStream& input,
                                  const std::vector<unsigned char>& key,
                                  const XencAlgorithms& algorithms);

// The plain bytes of a decrypted file: `length` bytes in a new[] buffer with room for five
// more (the result record's form).
struct PlainBytes {
    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;
};

// The bytes a CipherValue holds, given as its text in pieces (Base64, whitespace ignored),
// decrypted with `key` by `cipher` (CBC or GCM mode, from ContentCipherFor) as XML
// Encryption defines them: the IV first; GCM: its 96-bit IV and the 128-bit tag last; CBC:
// the last byte counts the padding bytes. Decoded and decrypted piece by piece into the
// result, with no further copy of the text. Raises XSECCryptoException when the text is
// not Base64, is too short, the key does not fit the cipher, or padding or tag is wrong.
PlainBytes DecryptBase64(const std::vector<std::u16string_view>& base64,
                         const std::vector<unsigned char>& key, const EVP_CIPHER* cipher);
