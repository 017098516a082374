#include "platform/keystore/FolderKeySource.h"

#include <algorithm>
#include <utility>

#include "platform/keystore/KeyFileCache.h"
#include "platform/keystore/KeyFileParser.h"
#include "platform/keystore/KeyStoreFiles.h"
#include "platform/keystore/OpenSslSupport.h"
#include "support/Logger.h"

namespace Platform {

namespace {

const char kPersonal[] = "personal";
const char kOther[] = "other";
const char kRoot[] = "root";

// Every certificate of the files of `folder`.
void AppendCertificates(const std::string& folder, KeyFileCache::Kind kind,
                        std::vector<Bytes>& out) {
    for (const std::string& path : KeyStoreFiles::ListFiles(folder, "ListCertificates")) {
        const auto file = KeyFileCache::Instance().Certificates(path, kind, "ListCertificates");
        if (file) out.insert(out.end(), file->certificates.begin(), file->certificates.end());
    }
}

}  // namespace

FolderKeySource::FolderKeySource(std::string directory) : directory_(std::move(directory)) {}

std::string FolderKeySource::Name() const { return "folder"; }

std::string FolderKeySource::Folder(const char* name) const {
    // Without a directory every folder is missing: the source is empty.
    return directory_.empty() ? std::string() : directory_ + "/" + name;
}

void FolderKeySource::ListIdentities(std::vector<KeyIdentity>& identities) const {
    const std::string folder = Folder(kPersonal);
    for (const std::string& path : KeyStoreFiles::ListFiles(folder, "ListCertificates")) {
        const auto found = KeyFileCache::Instance().Identities(path, "ListCertificates");
        if (!found) continue;
        for (const FileIdentity& identity : *found) {
            identities.push_back(
                {identity.certificate, {KeyLocationKind::File, path.substr(folder.size() + 1)}});
        }
    }
}

void FolderKeySource::ListCertificates(std::vector<Bytes>& certificates) const {
    AppendCertificates(Folder(kPersonal), KeyFileCache::Kind::Personal, certificates);
    AppendCertificates(Folder(kOther), KeyFileCache::Kind::Certificates, certificates);
}

void FolderKeySource::ListTrustAnchors(std::vector<Bytes>& anchors) const {
    AppendCertificates(Folder(kRoot), KeyFileCache::Kind::Certificates, anchors);
}

KeyStoreStatus FolderKeySource::LoadPrivateKey(const Bytes& certificate, KeySecretPrompt& prompt,
                                               EvpPkeyPtr& key) const {
    key.reset();
    if (certificate.empty()) return kStatusItemNotFound;
    // Only the file that holds the identity is read again, keys included.
    const std::string folder = Folder(kPersonal);
    for (const std::string& path : KeyStoreFiles::ListFiles(folder, "LoadPrivateKey")) {
        const auto found = KeyFileCache::Instance().Identities(path, "LoadPrivateKey");
        if (!found) continue;
        const auto identity = std::find_if(
            found->begin(), found->end(),
            [&](const FileIdentity& candidate) { return candidate.certificate == certificate; });
        if (identity == found->end()) continue;
        const KeyLocation location{KeyLocationKind::File, path.substr(folder.size() + 1)};
        if (identity->locked) return UnlockKey(path, location, certificate, prompt, key);
        KeyStoreOpenSsl::OpenSslErrorScope errors;
        std::vector<KeyFileParser::Entry> entries;
        KeyFileParser::ReadFile(path, true, entries, "LoadPrivateKey");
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
    KeyStoreOpenSsl::OpenSslErrorScope errors;
    const KeyStoreOpenSsl::X509Ptr parsed = KeyStoreOpenSsl::ParseCertificate(certificate);
    Bytes data;
    struct Scrub {
        Bytes& bytes;
        ~Scrub() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    } scrub{data};
    if (!parsed || !KeyStoreFiles::ReadWholeFile(path, data, "LoadPrivateKey"))
        return kStatusItemNotFound;
    const std::string label = KeyStoreOpenSsl::SubjectLabel(parsed.get());
    for (int attempt = 1; attempt <= kUnlockAttempts; ++attempt) {
        SecretText secret;
        if (!prompt.Ask(location, label, attempt, secret)) {
            QLOG("LoadPrivateKey", "The password of the key in %s was not given", path.c_str());
            return kStatusCancelled;
        }
        EvpPkeyPtr candidate;
        const KeyFileParser::Parse unlocked =
            KeyFileParser::UnlockKey(data, secret.Text(), candidate);
        if (unlocked == KeyFileParser::Parse::Ok) {
            // Paired before by position only: the key must carry the certificate's public half.
            if (EVP_PKEY_eq(X509_get0_pubkey(parsed.get()), candidate.get()) != 1) {
                QLOG("LoadPrivateKey", "The key in %s does not belong to its certificate",
                     path.c_str());
                return kStatusItemNotFound;
            }
            key = std::move(candidate);
            return kStatusSuccess;
        }
        if (unlocked == KeyFileParser::Parse::Malformed) {
            QLOG("LoadPrivateKey", "The key in %s cannot be read", path.c_str());
            return kStatusCryptoFailure;
        }
        QLOG("LoadPrivateKey", "Wrong password for the key in %s (attempt %d of %d)", path.c_str(),
             attempt, kUnlockAttempts);
        prompt.Forget(location, label);
    }
    return kStatusWrongSecret;
}

}  // namespace Platform
