#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/keystore/KeyStore.h"
#include "support/OpenSslHandles.h"

namespace Platform {

// A private key as OpenSSL uses it. For a key that stays on a token it is a handle whose
// operations the token performs (an OpenSSL provider or method object).
using OpenSsl::EvpPkeyPtr;

// A certificate whose private key a source holds, and where that key lives.
struct KeyIdentity {
    Bytes certificate;  // DER
    KeyLocation location;
};

// A certificate named by its issuer and serial number: the DER of the issuer Name and of the
// serial number INTEGER (tag and length included), as PKCS#11 tokens keep them.
struct IssuerSerial {
    Bytes issuer;
    Bytes serial;
    bool operator<(const IssuerSerial& other) const {
        return issuer != other.issuer ? issuer < other.issuer : serial < other.serial;
    }
};

// What a source says about trust.
struct SourceTrust {
    // Trust anchors the user trusts (DER).
    std::vector<Bytes> anchors;
    // Certificates the user has marked as not trusted: never an anchor, and no chain through
    // one is trusted, whatever another source says. The source need not hold them.
    std::vector<IssuerSerial> distrusted;
};

// Overwrites the whole buffer of `text` (also what a longer former content left beyond its
// length) and empties it.
void WipeText(std::string& text);

// A secret the user typed (a key password or PIN). Its memory is overwritten when it is
// cleared, replaced or destroyed. Not copyable.
class SecretText {
public:
    SecretText() = default;
    ~SecretText() { Clear(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    // Replaces the secret by `length` bytes at `text`.
    void Assign(const char* text, size_t length);
    void Clear();
    const std::string& Text() const { return text_; }
    bool Empty() const { return text_.empty(); }

private:
    std::string text_;
};

// Asks the user for the password or PIN that unlocks a private key. The key store hands its
// prompt to the source that needs one; the dialog layer provides the real one. Called on the
// thread of the operation that needs the key (the browser's main thread).
class KeySecretPrompt {
public:
    virtual ~KeySecretPrompt() = default;
    KeySecretPrompt(const KeySecretPrompt&) = delete;
    KeySecretPrompt& operator=(const KeySecretPrompt&) = delete;

    // Asks for the secret of the identity named `label` (a certificate's subject or a token
    // object's label; never a secret) that lives at `location`. `attempt` counts from 1; a
    // higher number tells the user that the previous entry was wrong. True with `secret` set
    // when the user confirmed; false with `secret` empty when the prompt was cancelled or
    // nobody can answer it. A prompt may answer from its memory of this session without
    // asking; after a wrong secret the source calls Forget so that it asks again.
    virtual bool Ask(const KeyLocation& location, const std::string& label, int attempt,
                     SecretText& secret) = 0;
    // Drops a remembered secret of `location` and `label` (it was wrong).
    virtual void Forget(const KeyLocation& location, const std::string& label) = 0;

protected:
    KeySecretPrompt() = default;
};

// One place where the user keeps identities, certificates and trust anchors: the key-store
// folder, a PKCS#11 token, a Firefox (NSS) database. A KeyStore combines several sources;
// the certificate layer sees only the KeyStore.
//
// Certificates pass as DER bytes. Listing needs no PIN or private key, and a password only
// for identities inside an IdentityScope (see ListIdentities); LoadPrivateKey is the only
// method that reads a key, and only for the certificate asked about. No method throws. The store
// calls a source from one thread at a time; a source lives as long as the store that owns it.
class KeySource {
public:
    virtual ~KeySource() = default;
    KeySource(const KeySource&) = delete;
    KeySource& operator=(const KeySource&) = delete;

    // Short name for the log: "folder", "pkcs11", "nss".
    virtual std::string Name() const = 0;

    // Appends the certificates whose private key this source holds (a locked key counts: it
    // is unlocked when used), in the source's own order. Only inside an IdentityScope, and
    // only for a place that shows no certificate without a password, may a source ask
    // `prompt` (once per scope: IdentityScope::Sealed).
    virtual void ListIdentities(std::vector<KeyIdentity>& identities,
                                KeySecretPrompt& prompt) const = 0;

    // Appends every further certificate of this source, the identities' certificates and
    // the chain certificates that come with them included, in the source's own order. The
    // store lists them under Other (each certificate once over all sources).
    virtual void ListCertificates(std::vector<Bytes>& certificates) const = 0;

    // Appends the trust anchors of this source (self-signed roots the user trusts) and the
    // certificates it distrusts.
    virtual void ListTrust(SourceTrust& trust) const = 0;

    // The private key of `certificate` (DER), one of this source's identities, into `key`.
    // A locked key is unlocked through `prompt` (a bounded number of attempts). Statuses:
    // kStatusSuccess; kStatusItemNotFound when this source has no key for the certificate
    // (the store then asks the next source); kStatusCancelled when the user cancelled the
    // prompt; kStatusWrongSecret when every attempt was wrong; another code for any other
    // failure. `key` stays null on failure. The caller owns the key and drops it as soon as
    // the operation is done.
    virtual KeyStoreStatus LoadPrivateKey(const Bytes& certificate, KeySecretPrompt& prompt,
                                          EvpPkeyPtr& key) const = 0;

protected:
    KeySource() = default;
};

}  // namespace Platform
