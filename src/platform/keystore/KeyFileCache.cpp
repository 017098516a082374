/*
 * Caches parse results per path behind one mutex, keyed by a stat stamp. Each public call stats
 * the file through Current, which drops the slot when the file is gone and empties it when the
 * stamp differs, and then fills the half that was asked for (certificates or identities) on first
 * use. The two halves are parsed separately, so a personal file can be read twice per change.
 * Results are handed out as shared pointers to const, so a caller keeps a consistent snapshot even
 * after a later change replaces the slot.
 */
#include "platform/keystore/KeyFileCache.h"

#include <sys/stat.h>

#include <utility>

#include "platform/keystore/KeyFileParser.h"
#include "platform/keystore/KeyStoreFiles.h"
#include "support/Logger.h"

namespace Platform {

using namespace KeyStoreOpenSsl;

namespace {

bool SameTime(const timespec& a, const timespec& b) {
    // Nanoseconds are compared too, so a rewrite within the same second is seen where the
    // filesystem records them.
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool KeyFileCache::Stamp::operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

KeyFileCache& KeyFileCache::Instance() {
    static KeyFileCache cache;
    return cache;
}

KeyFileCache::Slot* KeyFileCache::Current(const std::string& path) {
    struct stat info;
    // A file that cannot be stat'ed loses its slot, so if it reappears it is parsed afresh.
    if (stat(path.c_str(), &info) != 0) {
        slots_.erase(path);
        return nullptr;
    }
    Stamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    Slot& slot = slots_[path];
    // Any difference in the stamp, a new inode included, resets both halves at once.
    if (!(slot.stamp == stamp)) slot = Slot{stamp, nullptr, nullptr};
    return &slot;
}

std::shared_ptr<const CachedKeyFile> KeyFileCache::Certificates(const std::string& path, Kind kind,
                                                                const char* func) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = Current(path);
    if (!slot) return nullptr;
    if (slot->certificates) return slot->certificates;

    OpenSsl::ErrorScope errors;
    auto file = std::make_shared<CachedKeyFile>();
    KeyStoreFiles::WipedBytes data;
    if (KeyStoreFiles::ReadWholeFile(path, data.bytes, func)) {
        KeyFileParser::FileContents contents;
        const KeyFileParser::Parse parsed = KeyFileParser::ParseCertificates(
            data.bytes,
            kind == Kind::Personal ? KeyFileParser::Content::Personal
                                   : KeyFileParser::Content::Certificates,
            contents);
        if (parsed == KeyFileParser::Parse::NeedsPassword) {
            QLOG(func, "Skipped %s: it cannot be opened without a password", path.c_str());
        } else if (parsed != KeyFileParser::Parse::Ok || contents.certificates.empty()) {
            QLOG(func, "Skipped %s: %s", path.c_str(),
                 parsed != KeyFileParser::Parse::Ok ? "malformed" : "no certificate in it");
        } else {
            for (X509Ptr& certificate : contents.certificates) {
                Bytes der = ToDer(certificate.get());
                // A certificate that does not re-encode is left out of both vectors, which keeps
                // certificates and parsed aligned by index.
                if (der.empty()) continue;
                file->certificates.push_back(std::move(der));
                file->parsed.push_back(std::move(certificate));
            }
        }
    }
    // Cached whether or not the file parsed, so a skipped or unreadable file is logged once per
    // change rather than on every call.
    slot->certificates = file;
    return file;
}

std::shared_ptr<const PersonalFile> KeyFileCache::Identities(const std::string& path,
                                                             const char* func) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = Current(path);
    if (!slot) return nullptr;
    if (slot->identities) return slot->identities;

    OpenSsl::ErrorScope errors;
    auto identities = std::make_shared<PersonalFile>();
    std::vector<KeyFileParser::Entry> entries;
    // Sealed only when ReadFile reports NeedsPassword, which it returns before filling entries, so
    // a sealed file has no identities here.
    identities->sealed =
        KeyFileParser::ReadFile(path, entries, func) == KeyFileParser::Parse::NeedsPassword;
    for (KeyFileParser::Entry& entry : entries) {
        // Certificates without a key in the file are not identities. Each entry's key is freed
        // with `entries` when this call returns, so no key is cached.
        if (entry.key || entry.locked)
            identities->identities.push_back({std::move(entry.der), entry.locked});
    }
    slot->identities = identities;
    return identities;
}

}  // namespace Platform
