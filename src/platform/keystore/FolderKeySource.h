#pragma once

#include <string>
#include <vector>

#include "platform/keystore/KeySource.h"

namespace Platform {

// The identities, certificates and anchors kept in the key-store folder:
//   personal/  identities: PEM files holding certificates and their private keys (also
//              encrypted ones), or PKCS#12 files (also password-protected ones). A locked key
//              is unlocked through the prompt when an operation needs it, at most
//              kUnlockAttempts times. A sealed PKCS#12 file (its certificates need the
//              password too) shows its identity only inside an IdentityScope, which asks for
//              the password once and keeps it for the key.
//   other/     further certificates, PEM or DER, one or several per file.
//   root/      trust anchors, PEM or DER.
// Identities: the certificates of personal/ that have their private key in the same file,
// located by the file's name. Certificates: every certificate of personal/ (chain
// certificates of a PKCS#12 included), then those of other/. Anchors: root/. In each folder
// files are read in byte order of their names (names starting with '.' are ignored),
// certificates in their order inside a file. A missing folder is empty; an unreadable or
// malformed file is skipped with a log line.
//
// Every call lists the folders anew; a file is parsed again only when it changed
// (KeyFileCache), so changes are seen at once. Listing never keeps a key: LoadPrivateKey reads
// the one file that holds the identity.
class FolderKeySource : public KeySource {
public:
    // The folders under `directory`; an empty name is a source without anything.
    explicit FolderKeySource(std::string directory);

    std::string Name() const override;
    void ListIdentities(std::vector<KeyIdentity>& identities,
                        KeySecretPrompt& prompt) const override;
    void ListCertificates(std::vector<Bytes>& certificates) const override;
    void ListTrust(SourceTrust& trust) const override;
    KeyStoreStatus LoadPrivateKey(const Bytes& certificate, KeySecretPrompt& prompt,
                                  EvpPkeyPtr& key) const override;

    static constexpr int kUnlockAttempts = 3;

private:
    std::string Folder(const char* name) const;
    // Asks for the password of the locked key of `certificate` in the file `path` and
    // decrypts it; the secret and the file's bytes are wiped.
    static KeyStoreStatus UnlockKey(const std::string& path, const KeyLocation& location,
                                    const Bytes& certificate, KeySecretPrompt& prompt,
                                    EvpPkeyPtr& key);
    // The identity of the sealed file `path` inside the open IdentityScope (asked for once per
    // scope) into `certificate`, its password into `password`; kStatusItemNotFound outside
    // every scope.
    static KeyStoreStatus OpenSealed(const std::string& path, const KeyLocation& location,
                                     KeySecretPrompt& prompt, Bytes& certificate,
                                     SecretText& password);

    std::string directory_;
};

}  // namespace Platform
