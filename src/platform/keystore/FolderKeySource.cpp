#include "platform/keystore/FolderKeySource.h"

#include <utility>

#include "platform/keystore/KeyFileParser.h"
#include "platform/keystore/KeyStoreFiles.h"
#include "platform/keystore/OpenSslSupport.h"

namespace Platform {

using KeyFileParser::Entry;

namespace {

const char kPersonal[] = "personal";
const char kOther[] = "other";
const char kRoot[] = "root";

// Every certificate of the files of `folder`.
std::vector<Entry> ReadFolder(const std::string& folder, bool withKeys, const char* func) {
    std::vector<Entry> entries;
    for (const std::string& path : KeyStoreFiles::ListFiles(folder, func)) {
        KeyFileParser::ReadFile(path, withKeys, entries, func);
    }
    return entries;
}

void AppendCertificates(const std::vector<Entry>& entries, std::vector<Bytes>& out) {
    for (const Entry& entry : entries) out.push_back(entry.der);
}

}  // namespace

FolderKeySource::FolderKeySource(std::string directory) : directory_(std::move(directory)) {}

std::string FolderKeySource::Name() const { return "folder"; }

std::string FolderKeySource::Folder(const char* name) const {
    // Without a directory every folder is missing: the source is empty.
    return directory_.empty() ? std::string() : directory_ + "/" + name;
}

void FolderKeySource::ListIdentities(std::vector<KeyIdentity>& identities) const {
    KeyStoreOpenSsl::OpenSslErrorScope errors;
    const std::string folder = Folder(kPersonal);
    for (const std::string& path : KeyStoreFiles::ListFiles(folder, "ListCertificates")) {
        std::vector<Entry> entries;
        KeyFileParser::ReadFile(path, true, entries, "ListCertificates");
        for (Entry& entry : entries) {
            if (!entry.key) continue;
            identities.push_back(
                {std::move(entry.der), {KeyLocationKind::File, path.substr(folder.size() + 1)}});
        }
    }
}

void FolderKeySource::ListCertificates(std::vector<Bytes>& certificates) const {
    KeyStoreOpenSsl::OpenSslErrorScope errors;
    AppendCertificates(ReadFolder(Folder(kPersonal), true, "ListCertificates"), certificates);
    AppendCertificates(ReadFolder(Folder(kOther), false, "ListCertificates"), certificates);
}

void FolderKeySource::ListTrustAnchors(std::vector<Bytes>& anchors) const {
    KeyStoreOpenSsl::OpenSslErrorScope errors;
    AppendCertificates(ReadFolder(Folder(kRoot), false, "ListCertificates"), anchors);
}

KeyStoreStatus FolderKeySource::LoadPrivateKey(const Bytes& certificate, KeySecretPrompt&,
                                               EvpPkeyPtr& key) const {
    KeyStoreOpenSsl::OpenSslErrorScope errors;
    key.reset();
    if (certificate.empty()) return kStatusItemNotFound;
    for (Entry& entry : ReadFolder(Folder(kPersonal), true, "LoadPrivateKey")) {
        if (entry.key && entry.der == certificate) {
            key = std::move(entry.key);
            return kStatusSuccess;
        }
    }
    return kStatusItemNotFound;
}

}  // namespace Platform
