/*
 * Reads identities, certificates, trust objects and private keys from PKCS#11 tokens through
 * libp11. Each public method asks modules_ for the current list. ForEachToken loads each module
 * and visits its token slots under the module's lock, and ForEachCertificate walks each token's
 * certificates with a visitor that can stop the walk. ListedIdentities is process-wide state
 * shared by every TokenSource, so LoadPrivateKey can tell a removed token from an unknown
 * certificate.
 */
#include "platform/keystore/TokenSource.h"

#include <openssl/err.h>
#include <p11-kit/pkcs11.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/keystore/OpenSslSupport.h"
#include "platform/keystore/Pkcs11Module.h"
#include "platform/keystore/TokenTrust.h"
#include "support/Logger.h"

namespace Platform {

namespace {

using KeyStoreOpenSsl::ToDer;

// Identities listed from tokens in this process, by source name, so that a key whose token
// went away is told apart from a key that never was (or that another source holds).
class ListedIdentities {
public:
    // Entries are never removed, so a certificate listed once stays known for the life of the
    // process; repeated listings collapse in the set.
    static void Add(const std::string& source, const Bytes& certificate) {
        std::lock_guard<std::mutex> guard(Lock());
        Set().emplace(source, certificate);
    }
    static bool Contains(const std::string& source, const Bytes& certificate) {
        std::lock_guard<std::mutex> guard(Lock());
        return Set().count(std::make_pair(source, certificate)) != 0;
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::set<std::pair<std::string, Bytes>>& Set() {
        static std::set<std::pair<std::string, Bytes>> listed;
        return listed;
    }
};

bool SameId(const PKCS11_CERT& certificate, const PKCS11_KEY& key) {
    // An empty CKA_ID never matches, so a certificate without an ID is not paired with a key that
    // also lacks one.
    return certificate.id_len != 0 && certificate.id_len == key.id_len &&
           memcmp(certificate.id, key.id, key.id_len) == 0;
}

bool AnyKeyWithId(const PKCS11_CERT& certificate, PKCS11_KEY* keys, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        if (SameId(certificate, keys[i])) return true;
    }
    return false;
}

// Public keys first: listing private keys before logging in would leave libp11 a key list
// without the private objects a login reveals.
bool HasKeyFor(PKCS11_TOKEN* token, const PKCS11_CERT& certificate) {
    PKCS11_KEY* keys = nullptr;
    unsigned int count = 0;
    // Both enumerations write into the same keys and count; the private-key pass runs only when no
    // public key matched.
    if (PKCS11_enumerate_public_keys(token, &keys, &count) == 0 &&
        AnyKeyWithId(certificate, keys, count)) {
        return true;
    }
    return PKCS11_enumerate_keys(token, &keys, &count) == 0 &&
           AnyKeyWithId(certificate, keys, count);
}

KeyLocation LocationOf(const TokenModule& module, const PKCS11_SLOT& slot) {
    // A module's own label overrides the token label, so every token of a module labelled "NSS" is
    // shown as "NSS".
    return KeyLocation{module.kind, module.label.empty() ? slot.token->label : module.label};
}

// Calls `visit` with every slot holding a token of every module of `modules` that loads.
void ForEachToken(
    const std::vector<TokenModule>& modules,
    const std::function<void(const TokenModule&, Pkcs11Module&, PKCS11_SLOT&)>& visit) {
    for (const TokenModule& module : modules) {
        std::shared_ptr<Pkcs11Module> loaded = Pkcs11Module::Load(module.path, module.initArgs);
        // Modules that fail to load are skipped, and each call of visit runs inside Visit, under
        // the module's lock.
        if (loaded) loaded->Visit([&](PKCS11_SLOT& slot) { visit(module, *loaded, slot); });
    }
}

// Calls `visit` with every certificate of every token of `modules` until it returns false.
void ForEachCertificate(
    const std::vector<TokenModule>& modules,
    const std::function<bool(const TokenModule&, PKCS11_SLOT&, PKCS11_CERT&)>& visit) {
    // The flag is shared across tokens: once visit returns false, ForEachToken still visits the
    // remaining slots, but their certificates are not enumerated.
    bool more = true;
    ForEachToken(modules, [&](const TokenModule& module, Pkcs11Module&, PKCS11_SLOT& slot) {
        PKCS11_CERT* certificates = nullptr;
        unsigned int count = 0;
        if (!more || PKCS11_enumerate_certs(slot.token, &certificates, &count) != 0) return;
        for (unsigned int i = 0; i < count && more; ++i) {
            if (certificates[i].x509) more = visit(module, slot, certificates[i]);
        }
    });
}

// The PKCS#11 result of a libp11 login, read from the error libp11 raised.
CK_RV Login(PKCS11_SLOT& slot, const char* pin) {
    // The mark lets the errors libp11 pushes be read and then dropped, which leaves the OpenSSL
    // error queue as it was before the login.
    ERR_set_mark();
    CK_RV result = CKR_OK;
    if (PKCS11_login(&slot, 0, pin) != 0) {
        const unsigned long error = ERR_peek_last_error();
        // The reason of libp11's error is taken as the PKCS#11 return value; a failure with
        // nothing queued becomes CKR_GENERAL_ERROR, which maps to kStatusCryptoFailure.
        result = error ? ERR_GET_REASON(error) : CKR_GENERAL_ERROR;
    }
    ERR_pop_to_mark();
    return result;
}

KeyStoreStatus StatusOfLogin(CK_RV result) {
    switch (result) {
        case CKR_OK:
        case CKR_USER_ALREADY_LOGGED_IN:
            return kStatusSuccess;
        case CKR_PIN_LOCKED:
            return kStatusPinLocked;
        case CKR_PIN_INCORRECT:
        case CKR_PIN_LEN_RANGE:
        case CKR_PIN_INVALID:
            return kStatusWrongSecret;
        case CKR_FUNCTION_CANCELED:
            return kStatusCancelled;
        case CKR_TOKEN_NOT_PRESENT:
        case CKR_DEVICE_REMOVED:
        case CKR_SESSION_HANDLE_INVALID:
            return kStatusTokenAbsent;
        default:
            return kStatusCryptoFailure;
    }
}

// Logs the user in to the token of `slot`: the PIN pad of the reader, or PIN entries through
// `prompt`. The slot is fresh (Pkcs11Module::Visit lists the slots anew and closes the old
// sessions), so every use of a key is authorised anew.
KeyStoreStatus Unlock(PKCS11_SLOT& slot, const KeyLocation& location, KeySecretPrompt& prompt) {
    PKCS11_TOKEN* token = slot.token;
    if (!token->loginRequired) return kStatusSuccess;
    if (token->userPinLocked) {
        QLOG("Unlock", "The PIN of the token %s is locked", token->label);
        return kStatusPinLocked;
    }
    if (token->secureLogin) {
        QLOG("Unlock", "The reader of the token %s asks for the PIN", token->label);
        // With a PIN pad, the login passes a null PIN and is tried once, without the prompt.
        return StatusOfLogin(Login(slot, nullptr));
    }
    const std::string label = token->label;
    // Three wrong PINs run attempts 1, 2 and 3, each followed by Forget, and then fall through to
    // kStatusWrongSecret. Any other status, such as a PIN locked on attempt 2, is returned at
    // once.
    for (int attempt = 1; attempt <= TokenSource::kPinAttempts; ++attempt) {
        SecretText pin;
        if (!prompt.Ask(location, label, attempt, pin)) {
            QLOG("Unlock", "No PIN given for the token %s", label.c_str());
            return kStatusCancelled;
        }
        const KeyStoreStatus status = StatusOfLogin(Login(slot, pin.Text().c_str()));
        if (status != kStatusWrongSecret) return status;
        QLOG("Unlock", "Wrong PIN for the token %s (entry %d)", label.c_str(), attempt);
        prompt.Forget(location, label);
    }
    return kStatusWrongSecret;
}

}  // namespace

std::vector<std::string> ReadListFile(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // Trims spaces, tabs and carriage returns at both ends, so "  mod.so \r" becomes "mod.so".
        // A file that cannot be opened yields no lines, because the first getline fails.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const size_t last = line.find_last_not_of(" \t\r");
        lines.push_back(line.substr(first, last - first + 1));
    }
    return lines;
}

TokenSource::TokenSource(std::string name, std::function<std::vector<TokenModule>()> modules)
    : name_(std::move(name)), modules_(std::move(modules)) {}

TokenSource::~TokenSource() = default;

void TokenSource::ListIdentities(std::vector<KeyIdentity>& identities, KeySecretPrompt&) const {
    OpenSsl::ErrorScope errors;
    ForEachCertificate(
        modules_(), [&](const TokenModule& module, PKCS11_SLOT& slot, PKCS11_CERT& certificate) {
            // Only certificates with a matching key object become identities; the prompt is
            // unused, because finding keys needs no login.
            if (!HasKeyFor(slot.token, certificate)) return true;
            Bytes der = ToDer(certificate.x509);
            if (der.empty()) return true;
            // Recording the DER under this source's name lets LoadPrivateKey report
            // kStatusTokenAbsent after the token is removed.
            ListedIdentities::Add(name_, der);
            identities.push_back(KeyIdentity{std::move(der), LocationOf(module, slot)});
            return true;
        });
}

void TokenSource::ListCertificates(std::vector<Bytes>& certificates) const {
    OpenSsl::ErrorScope errors;
    ForEachCertificate(modules_(), [&](const TokenModule&, PKCS11_SLOT&, PKCS11_CERT& certificate) {
        Bytes der = ToDer(certificate.x509);
        if (!der.empty()) certificates.push_back(std::move(der));
        return true;
    });
}

void TokenSource::ListTrust(SourceTrust& trust) const {
    ForEachToken(modules_(), [&](const TokenModule&, Pkcs11Module& module, PKCS11_SLOT& slot) {
        // ReadTokenTrust opens its own session on the module while Visit holds the module's lock,
        // and it addresses the slot by its PKCS#11 slot ID.
        ReadTokenTrust(module.Path(), PKCS11_get_slotid_from_slot(&slot), trust);
    });
}

KeyStoreStatus TokenSource::LoadPrivateKey(const Bytes& certificate, KeySecretPrompt& prompt,
                                           EvpPkeyPtr& key) const {
    OpenSsl::ErrorScope errors;
    key.reset();
    bool found = false;
    KeyStoreStatus status = kStatusItemNotFound;
    ForEachCertificate(
        modules_(), [&](const TokenModule& module, PKCS11_SLOT& slot, PKCS11_CERT& candidate) {
            // Comparing DER finds the exact certificate; the key check keeps a certificate without
            // keys from triggering a login.
            if (ToDer(candidate.x509) != certificate || !HasKeyFor(slot.token, candidate))
                return true;
            found = true;
            status = Unlock(slot, LocationOf(module, slot), prompt);
            // Returning false stops the walk at the first match, whether unlocking failed or the
            // key was taken, so at most one token is asked for a PIN per call.
            if (status != kStatusSuccess) return false;
            PKCS11_KEY* tokenKey = PKCS11_find_key(&candidate);
            // The key handle refers to the slot list of this Visit and stays usable until the
            // module's next Visit lists the slots anew.
            EVP_PKEY* handle = tokenKey ? PKCS11_get_private_key(tokenKey) : nullptr;
            if (!handle) {
                QLOG("LoadPrivateKey", "The token %s gives no private key for the certificate",
                     slot.token->label);
                status = kStatusItemNotFound;
                return false;
            }
            key.reset(handle);
            return false;
        });
    // The flag stays false only when no token offered the certificate with a key. If this source
    // listed the certificate earlier, its token is reported absent; otherwise the call returns
    // kStatusItemNotFound.
    if (!found && ListedIdentities::Contains(name_, certificate)) {
        QLOG("LoadPrivateKey", "The token of the certificate is not present");
        return kStatusTokenAbsent;
    }
    return status;
}

}  // namespace Platform
