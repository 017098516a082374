/*
 * Serves a key-store directory as a KeySource by listing its three subfolders file by file and
 * taking certificates and identities from the shared KeyFileCache, while private keys are handed
 * out only by LoadPrivateKey. A sealed file's identity appears only through OpenSealed, which
 * gives IdentityScope an opener; the scope keeps the opened certificate and password, so a later
 * LoadPrivateKey in the same scope reuses them through UnlockWith without asking again. Locked
 * keys go through UnlockKey, where AskForPassword repeats the prompt and MatchingKey accepts a
 * decrypted key only when it equals the certificate's public key.
 */
#include "platform/keystore/FolderKeySource.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/keystore/IdentityScope.h"
#include "platform/keystore/KeyFileCache.h"
#include "platform/keystore/KeyFileParser.h"
#include "platform/keystore/KeyStoreFiles.h"
#include "platform/keystore/OpenSslSupport.h"
#include "support/Logger.h"

namespace Platform {

namespace {

// Subfolder names that Folder joins to directory_: personal for identities, other for further
// certificates, root for trust anchors.
const char kPersonal[] = "personal";
const char kOther[] = "other";
const char kRoot[] = "root";

// Every certificate of the files of `folder`.
void AppendCertificates(const std::string& folder, KeyFileCache::Kind kind,
                        std::vector<Bytes>& out) {
    for (const std::string& path : KeyStoreFiles::ListFiles(folder, "ListCertificates")) {
        const auto file = KeyFileCache::Instance().Certificates(path, kind, "ListCertificates");
        // A null result means the file could not be stat'ed after it was listed; a skipped file
        // comes back with an empty vector, so nothing is appended for it.
        if (file) out.insert(out.end(), file->certificates.begin(), file->certificates.end());
    }
}

// Calls `use` with the bytes of the file `path`, wiped afterwards; false when it cannot be
// read (logged).
bool WithFileBytes(const std::string& path, const std::function<void(const Bytes&)>& use) {
    // The bytes live only in this frame, so `use` must not keep a reference to them after it
    // returns.
    KeyStoreFiles::WipedBytes file;
    if (!KeyStoreFiles::ReadWholeFile(path, file.bytes, "LoadPrivateKey")) return false;
    use(file.bytes);
    return true;
}

// Asks `prompt` for the password of what `path` keeps until `tryEntry` takes one (status
// kStatusSuccess), at most kUnlockAttempts times; `tryEntry` answers kStatusWrongSecret for a
// wrong entry (the prompt forgets it and asks again) and any other status to stop there.
KeyStoreStatus AskForPassword(KeySecretPrompt& prompt, const KeyLocation& location,
                              const std::string& label, const std::string& path,
                              const std::function<KeyStoreStatus(const std::string&)>& tryEntry) {
    // With kUnlockAttempts of 3, two wrong entries and then a right one return kStatusSuccess at
    // attempt 3, and three wrong entries leave the loop with kStatusWrongSecret; a refused prompt
    // returns kStatusCancelled at any attempt.
    for (int attempt = 1; attempt <= FolderKeySource::kUnlockAttempts; ++attempt) {
        SecretText secret;
        if (!prompt.Ask(location, label, attempt, secret)) {
            QLOG("LoadPrivateKey", "The password of the key in %s was not given", path.c_str());
            return kStatusCancelled;
        }
        const KeyStoreStatus status = tryEntry(secret.Text());
        // Any status other than a wrong secret, success and kStatusCryptoFailure included, ends
        // the loop at once without calling Forget.
        if (status != kStatusWrongSecret) return status;
        QLOG("LoadPrivateKey", "Wrong password for the key in %s (attempt %d of %d)", path.c_str(),
             attempt, FolderKeySource::kUnlockAttempts);
        prompt.Forget(location, label);
    }
    return kStatusWrongSecret;
}

// The key of `data` that `password` unlocks, when it carries the public half of
// `certificate` (paired before by position or local key id only).
KeyStoreStatus MatchingKey(const std::string& path, X509* certificate, const Bytes& data,
                           const std::string& password, EvpPkeyPtr& key) {
    EvpPkeyPtr candidate;
    const KeyFileParser::Parse unlocked = KeyFileParser::UnlockKey(data, password, candidate);
    // NeedsPassword from the parser means this password did not open the key, which AskForPassword
    // treats as a reason to ask again.
    if (unlocked == KeyFileParser::Parse::NeedsPassword) return kStatusWrongSecret;
    if (unlocked == KeyFileParser::Parse::Malformed) {
        QLOG("LoadPrivateKey", "The key in %s cannot be read", path.c_str());
        return kStatusCryptoFailure;
    }
    // EVP_PKEY_eq returns 1 only for equal keys; every other result counts as a key of another
    // certificate, so a key paired only by local key id is checked here before it is used.
    if (EVP_PKEY_eq(X509_get0_pubkey(certificate), candidate.get()) != 1) {
        QLOG("LoadPrivateKey", "The key in %s does not belong to its certificate", path.c_str());
        return kStatusItemNotFound;
    }
    // `key` is written only on success, so after a failed attempt the caller's key stays empty.
    key = std::move(candidate);
    return kStatusSuccess;
}

// The key of `certificate` in the sealed file `path`, with the password the user gave for it
// in this operation.
KeyStoreStatus UnlockWith(const std::string& path, const Bytes& certificate,
                          const SecretText& password, EvpPkeyPtr& key) {
    OpenSsl::ErrorScope errors;
    const KeyStoreOpenSsl::X509Ptr parsed = KeyStoreOpenSsl::ParseCertificate(certificate);
    // Stays kStatusItemNotFound when the certificate does not parse, or when the file cannot be
    // read and WithFileBytes never calls the lambda.
    KeyStoreStatus status = kStatusItemNotFound;
    if (!parsed) return status;
    WithFileBytes(path, [&](const Bytes& data) {
        status = MatchingKey(path, parsed.get(), data, password.Text(), key);
        // It opened the file's certificates in this operation: it cannot be wrong for its key.
        if (status == kStatusWrongSecret) status = kStatusCryptoFailure;
    });
    return status;
}

}  // namespace

FolderKeySource::FolderKeySource(std::string directory) : directory_(std::move(directory)) {}

std::string FolderKeySource::Name() const { return "folder"; }

// Example: a directory_ of "/data/keys" and a name of "root" give "/data/keys/root".
std::string FolderKeySource::Folder(const char* name) const {
    // Without a directory every folder is missing: the source is empty.
    return directory_.empty() ? std::string() : directory_ + "/" + name;
}

void FolderKeySource::ListIdentities(std::vector<KeyIdentity>& identities,
                                     KeySecretPrompt& prompt) const {
    const std::string folder = Folder(kPersonal);
    for (const std::string& path : KeyStoreFiles::ListFiles(folder, "ListCertificates")) {
        const auto found = KeyFileCache::Instance().Identities(path, "ListCertificates");
        if (!found) continue;
        // The label is the path relative to the folder: for "/data/keys/personal" and
        // "/data/keys/personal/me.p12", substr(folder.size() + 1) drops the folder and its slash
        // and leaves "me.p12". This relies on each listed path starting with the folder and one
        // slash.
        const KeyLocation location{KeyLocationKind::File, path.substr(folder.size() + 1)};
        // Plain and locked identities are both listed; the password of a locked key is asked for
        // only when LoadPrivateKey needs the key.
        for (const FileIdentity& identity : found->identities)
            identities.push_back({identity.certificate, location});
        Bytes certificate;
        SecretText password;
        // A sealed file has no cached identities, so its single identity comes from OpenSealed.
        // Outside an IdentityScope this returns kStatusItemNotFound without prompting and the file
        // shows nothing; inside one the user is asked at most once per file for the scope.
        if (found->sealed &&
            OpenSealed(path, location, prompt, certificate, password) == kStatusSuccess)
            identities.push_back({std::move(certificate), location});
    }
}

// personal is parsed as Personal so that PKCS#12 files are read, and other as Certificates so that
// binary files are read as DER; personal certificates come first.
void FolderKeySource::ListCertificates(std::vector<Bytes>& certificates) const {
    AppendCertificates(Folder(kPersonal), KeyFileCache::Kind::Personal, certificates);
    AppendCertificates(Folder(kOther), KeyFileCache::Kind::Certificates, certificates);
}

void FolderKeySource::ListTrust(SourceTrust& trust) const {
    AppendCertificates(Folder(kRoot), KeyFileCache::Kind::Certificates, trust.anchors);
}

KeyStoreStatus FolderKeySource::LoadPrivateKey(const Bytes& certificate, KeySecretPrompt& prompt,
                                               EvpPkeyPtr& key) const {
    // Cleared first so that a failed search leaves the caller with no key.
    key.reset();
    // An empty certificate could match no file, so the folder is not listed at all.
    if (certificate.empty()) return kStatusItemNotFound;
    // Only the file that holds the identity is read again, keys included.
    const std::string folder = Folder(kPersonal);
    // Files are tried in listing order. For a locked or sealed match, the first file holding the
    // certificate decides the result, even when that result is a cancelled prompt.
    for (const std::string& path : KeyStoreFiles::ListFiles(folder, "LoadPrivateKey")) {
        const auto found = KeyFileCache::Instance().Identities(path, "LoadPrivateKey");
        if (!found) continue;
        const KeyLocation location{KeyLocationKind::File, path.substr(folder.size() + 1)};
        if (found->sealed) {
            Bytes opened;
            SecretText password;
            // Inside a scope that already opened this file, OpenSealed returns the kept
            // certificate and password without prompting; a sealed file whose identity is another
            // certificate is passed over.
            if (OpenSealed(path, location, prompt, opened, password) != kStatusSuccess ||
                opened != certificate)
                continue;
            // The password was asked for when the identity was listed in this operation.
            return UnlockWith(path, certificate, password, key);
        }
        // The match is by exact DER bytes, the form ToDer produced when the cache read the file.
        const auto identity = std::find_if(
            found->identities.begin(), found->identities.end(),
            [&](const FileIdentity& candidate) { return candidate.certificate == certificate; });
        if (identity == found->identities.end()) continue;
        // A locked key shows no public half without its password, so UnlockKey asks for it and
        // MatchingKey checks the decrypted key.
        if (identity->locked) return UnlockKey(path, location, certificate, prompt, key);
        OpenSsl::ErrorScope errors;
        std::vector<KeyFileParser::Entry> entries;
        // The file is parsed again because the cache drops keys. If the file changed and no entry
        // now pairs this certificate with a key, the search goes on to the next file.
        KeyFileParser::ReadFile(path, entries, "LoadPrivateKey");
        for (KeyFileParser::Entry& entry : entries) {
            if (entry.key && entry.der == certificate) {
                key = std::move(entry.key);
                return kStatusSuccess;
            }
        }
    }
    return kStatusItemNotFound;
}

KeyStoreStatus FolderKeySource::UnlockKey(const std::string& path, const KeyLocation& location,
                                          const Bytes& certificate, KeySecretPrompt& prompt,
                                          EvpPkeyPtr& key) {
    OpenSsl::ErrorScope errors;
    const KeyStoreOpenSsl::X509Ptr parsed = KeyStoreOpenSsl::ParseCertificate(certificate);
    if (!parsed) return kStatusItemNotFound;
    KeyStoreStatus status = kStatusItemNotFound;
    // The file is read once, and its bytes serve every password attempt; the prompt shows the
    // certificate's subject label.
    const bool read = WithFileBytes(path, [&](const Bytes& data) {
        status = AskForPassword(prompt, location, KeyStoreOpenSsl::SubjectLabel(parsed.get()), path,
                                [&](const std::string& password) {
                                    return MatchingKey(path, parsed.get(), data, password, key);
                                });
    });
    // A file that cannot be read is reported as not found, and then the user is never asked.
    return read ? status : kStatusItemNotFound;
}

KeyStoreStatus FolderKeySource::OpenSealed(const std::string& path, const KeyLocation& location,
                                           KeySecretPrompt& prompt, Bytes& certificate,
                                           SecretText& password) {
    KeyStoreStatus status = kStatusItemNotFound;
    // Runs inside IdentityScope::Sealed with the scope's lock held, and only the first time this
    // path is asked for in the scope; it fills the password the scope keeps and the opened
    // certificate.
    const auto open = [&](SecretText& entered, Bytes& opened) {
        OpenSsl::ErrorScope errors;
        KeyStoreStatus result = kStatusItemNotFound;
        WithFileBytes(path, [&](const Bytes& data) {
            // The file's name is all there is to show: its certificates are sealed too.
            result = AskForPassword(
                prompt, location, location.label, path, [&](const std::string& entry) {
                    const KeyFileParser::Parse parsed =
                        KeyFileParser::OpenSealed(data, entry, opened);
                    // The entry is copied out only when it opened the file, so the kept password
                    // is the one that worked.
                    if (parsed == KeyFileParser::Parse::Ok)
                        entered.Assign(entry.data(), entry.size());
                    // NeedsPassword means a wrong entry and leads to another attempt; a Malformed
                    // result becomes kStatusCryptoFailure and stops asking.
                    return parsed == KeyFileParser::Parse::NeedsPassword ? kStatusWrongSecret
                           : parsed == KeyFileParser::Parse::Ok          ? kStatusSuccess
                                                                         : kStatusCryptoFailure;
                });
        });
        return result;
    };
    // Sealed returns false when no scope is open. Otherwise status is the kept or fresh outcome,
    // for example kStatusCancelled when the user refused the prompt earlier in the same scope.
    if (!IdentityScope::Sealed(path, open, status, certificate, password))
        return kStatusItemNotFound;
    return status;
}

}  // namespace Platform
