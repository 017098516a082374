#pragma once

// The cipher text of a whole file as an EncryptedData's CipherValue holds it, made in one
// pass over the file: the library's own encryptBinInputStream gathers its output in a
// buffer that grows by small steps, which takes minutes for a file of some tens of MB.
// Main thread only (the input stream's).

#include <string>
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
