#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/keystore/KeyStore.h"

// File access shared by the key-store units. Not part of the key store's interface.
namespace Platform {
namespace KeyStoreFiles {

// Larger files are no key store files; refusing them keeps a stray file from eating memory.
constexpr long kMaxFileSize = 16L * 1024 * 1024;

// Regular files of `folder` (symbolic links followed) in byte order of their names; hidden
// names are left out (the CRL cache writes its temporary files under such names). A missing
// folder has none; another failure is logged under `func`.
std::vector<std::string> ListFiles(const std::string& folder, const char* func);

// The bytes of a file that may hold a private key: wiped when dropped, so that they do not
// linger in freed memory.
struct WipedBytes {
    Bytes bytes;

    WipedBytes() = default;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes();
};

// Reads the whole file (at most kMaxFileSize bytes) into `data`, its mode into `mode` when
// given; false (after a log line under `func`) when it is skipped.
bool ReadWholeFile(const std::string& path, Bytes& data, const char* func, mode_t* mode = nullptr);

// Creates `path` and missing parents, private to the user (the folder holds private keys).
bool MakeFolders(const std::string& path);

// Writes `data` to `path` through a hidden temporary file in `folder` and a rename.
bool WriteFileAtomically(const std::string& folder, const std::string& path, const Bytes& data);

// $HOME, or the user database's home directory; empty when neither is known.
std::string HomeDirectory();

}  // namespace KeyStoreFiles
}  // namespace Platform
