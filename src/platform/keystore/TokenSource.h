#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/keystore/KeySource.h"

namespace Platform {

// A PKCS#11 module to read tokens from, and how its identities are shown to the user.
struct TokenModule {
    std::string path;      // the module file
    std::string initArgs;  // reserved initialisation text (NSS's softokn); empty for none
    KeyLocationKind kind = KeyLocationKind::Token;
    std::string label;  // shown where the identity lives; empty: the token's own label
};

// The identities and certificates on the tokens of PKCS#11 modules, through libp11: smart
// cards and USB tokens, and NSS certificate databases through NSS's own module (softokn).
//
// An identity is a certificate whose token holds a private or public key object with the
// certificate's CKA_ID (both are found without logging in). Private keys stay on the token:
// LoadPrivateKey hands out libp11's key handle, whose operations the token performs.
// Logging in asks the prompt for the token's PIN, labelled with the token label (at most
// kPinAttempts entries; a wrong entry is forgotten by the prompt), or lets the reader's PIN
// pad ask when the token has a protected authentication path. A token whose PIN is locked is
// not asked. Each LoadPrivateKey logs in anew, so every use of a key is authorised.
//
// The module list is asked for on every call (a module listed no longer is not used); a
// module that does not load is skipped with a log line.
class TokenSource : public KeySource {
public:
    static constexpr int kPinAttempts = 3;

    // `name` for the log; `modules` gives the modules to read on each call.
    TokenSource(std::string name, std::function<std::vector<TokenModule>()> modules);
    ~TokenSource() override;

    std::string Name() const override { return name_; }
    void ListIdentities(std::vector<KeyIdentity>& identities,
                        KeySecretPrompt& prompt) const override;
    void ListCertificates(std::vector<Bytes>& certificates) const override;
    // The CAs the tokens' NSS trust objects trust or distrust (TokenTrust): those of NSS
    // databases.
    void ListTrust(SourceTrust& trust) const override;
    // Besides the statuses of KeySource: kStatusPinLocked for a token whose PIN is locked;
    // kStatusTokenAbsent when the certificate was listed from a token that is gone now.
    KeyStoreStatus LoadPrivateKey(const Bytes& certificate, KeySecretPrompt& prompt,
                                  EvpPkeyPtr& key) const override;

private:
    std::string name_;
    std::function<std::vector<TokenModule>()> modules_;
};

// The lines of a list file of the key-store folder (pkcs11-modules, nss-databases) without
// surrounding blanks, leaving out empty lines and lines starting with "#"; none when the file
// cannot be read.
std::vector<std::string> ReadListFile(const std::string& path);

}  // namespace Platform
