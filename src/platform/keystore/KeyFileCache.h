#pragma once

#include <sys/types.h>

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/keystore/KeyStore.h"
#include "platform/keystore/OpenSslSupport.h"

namespace Platform {

// What a key-store file holds, read once and kept until the file changes: its certificates
// (DER and parsed) and, once asked for, which of them have their private key in the file.
// Never a key: keys are read from the file when an operation uses one.
struct CachedKeyFile {
    std::vector<Bytes> certificates;               // file order; empty when the file was skipped
    std::vector<KeyStoreOpenSsl::X509Ptr> parsed;  // the same certificates, parsed
};

// A certificate of a personal file whose private key the file holds; `locked` when the key
// needs a password.
struct FileIdentity {
    Bytes certificate;
    bool locked = false;
};

// The identities of a personal file. A sealed file (a PKCS#12 file whose certificates need
// the password too) shows none until it is opened with its password.
struct PersonalFile {
    std::vector<FileIdentity> identities;
    bool sealed = false;
};

// The certificates of the key-store files and the system bundle, shared by every store of the
// process, so that an operation (which makes several stores) reads each file once and later
// operations read only what changed. A file counts as changed when its device, inode, size,
// modification or status-change time differ from when it was read. Thread-safe.
class KeyFileCache {
public:
    enum class Kind {
        Certificates,  // PEM or DER certificates (other/, root/, the system bundle)
        Personal,      // PEM or PKCS#12 files that may hold keys (personal/)
    };

    static KeyFileCache& Instance();

    // The certificates of `path` (a file skipped for a reason is logged under `func` once per
    // change and has none); null when the file cannot be found.
    std::shared_ptr<const CachedKeyFile> Certificates(const std::string& path, Kind kind,
                                                      const char* func);

    // The certificates of the personal file `path` whose private key the file holds, locked
    // ones (the key needs a password) included, and whether the file is sealed. Keys that
    // open without a password are read for this once per change of the file and dropped at
    // once; null when the file is gone.
    std::shared_ptr<const PersonalFile> Identities(const std::string& path, const char* func);

private:
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Stamp& other) const;
    };
    struct Slot {
        Stamp stamp;
        std::shared_ptr<const CachedKeyFile> certificates;
        std::shared_ptr<const PersonalFile> identities;
    };

    // The slot of `path` as it is now on disk (emptied when the file changed); null when the
    // file cannot be found. Called with mutex_ held.
    Slot* Current(const std::string& path);

    std::mutex mutex_;
    std::map<std::string, Slot> slots_;
};

}  // namespace Platform
