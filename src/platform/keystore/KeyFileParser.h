#pragma once

#include <string>
#include <vector>

#include "platform/keystore/KeySource.h"
#include "platform/keystore/OpenSslSupport.h"

// Reading the files of a key store: PEM (certificates, private keys), DER certificates and
// PKCS#12. Not part of the key store's interface.
namespace Platform {
namespace KeyFileParser {

// What one file holds. `keys` stays empty when keys are not asked for.
struct FileContents {
    std::vector<KeyStoreOpenSsl::X509Ptr> certificates;
    std::vector<EvpPkeyPtr> keys;
    bool lockedKey = false;  // a key that needs a password was left out
    // Of a PKCS#12 file that needs a password: the local key id of its key, to tell which
    // certificate the key belongs to.
    Bytes lockedKeyId;
    std::vector<Bytes> certificateKeyIds;  // per certificate; empty when none
};

enum class Parse { Ok, Malformed, NeedsPassword };

enum class Content {
    Certificates,  // PEM or DER certificates
    Personal,      // PEM or PKCS#12, which may hold keys
};

// The certificates of `data` (PEM with any number of blocks; otherwise one or several DER
// certificates back to back, or a PKCS#12 file for Personal) alone: PEM key blocks are not
// parsed (their decoded bytes are wiped); a PKCS#12 file's key is dropped with `contents`.
// Other PEM blocks are ignored; a block that does not decode makes the file malformed.
Parse ParseCertificates(const Bytes& data, Content content, FileContents& contents);

// One certificate of a file, with its private key when the same file holds it. A locked
// entry's key needs a password (UnlockKey); `key` is then null.
struct Entry {
    Bytes der;
    EvpPkeyPtr key;
    bool locked = false;
};

// Reads the personal file `path` (PEM or PKCS#12) into `entries`, certificates in file order;
// each certificate gets the file's private key that opens without a password and matches its
// public key. Ok, or (after a log
// line under `func`) why the file is skipped: NeedsPassword when its certificates need the
// password too (a sealed PKCS#12 file: OpenSealed), Malformed when it is unreadable,
// malformed or without a certificate. A key that needs a password belongs to the certificate
// of the same local key id (PKCS#12), else to the first certificate without a key; that entry
// is locked (its key is checked against the certificate when unlocked).
Parse ReadFile(const std::string& path, std::vector<Entry>& entries, const char* func);

// The certificate of the private key of the sealed PKCS#12 file `data`, opened with
// `password`, into `certificate` (DER). Ok; NeedsPassword when the password is wrong;
// Malformed when the file holds no key with its certificate. Decrypted key bytes are wiped.
Parse OpenSealed(const Bytes& data, const std::string& password, Bytes& certificate);

// The first private key of `data` that needs a password, decrypted with `password`, into
// `key`. Ok; NeedsPassword when the password is wrong; Malformed when there is no such key or
// it does not decode. Decrypted bytes are wiped.
Parse UnlockKey(const Bytes& data, const std::string& password, EvpPkeyPtr& key);

}  // namespace KeyFileParser
}  // namespace Platform
