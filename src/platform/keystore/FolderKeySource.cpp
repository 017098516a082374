#include "platform/keystore/FolderKeySource.h"

#include <algorithm>
#include <utility>

#include "platform/keystore/KeyFileCache.h"
#include "platform/keystore/KeyFileParser.h"
#include "platform/keystore/KeyStoreFiles.h"
#include "platform/keystore/OpenSslSupport.h"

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
        for (const Bytes& certificate : *found) {
            identities.push_back(
                {certificate, {KeyLocationKind::File, path.substr(folder.size() + 1)}});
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

KeyStoreStatus FolderKeySource::LoadPrivateKey(const Bytes& certificate, KeySecretPrompt&,
                                               EvpPkeyPtr& key) const {
    key.reset();
    if (certificate.empty()) return kStatusItemNotFound;
    // Only the file that holds the identity is read again, keys included.
    for (const std::string& path : KeyStoreFiles::ListFiles(Folder(kPersonal), "LoadPrivateKey")) {
        const auto found = KeyFileCache::Instance().Identities(path, "LoadPrivateKey");
        if (!found || std::find(found->begin(), found->end(), certificate) == found->end())
            continue;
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

}  // namespace Platform
