/*
 * Implements the access rules. Paths are resolved with realpath and compared with the key store
 * folder, which the constructor resolves once. Origins are normalised by OriginOf and looked up in
 * the environment and the settings. Network limits come from range-checked settings. Both open
 * calls check protection first, then open the resolved path with O_NOFOLLOW.
 */
#include "platform/AccessPolicy.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "platform/keystore/FileKeyStore.h"
#include "support/URLParser.h"

namespace Platform {
namespace {

const char kAllowSite[] = "allow-origin";
const char kDenySite[] = "deny-origin";
const char kAllowOriginsVariable[] = "QUORVEX_ALLOW_ORIGINS";
const char kLocalOrigin[] = "file://";
const char kMaxFileSize[] = "max-file-size";
const char kConnectTimeout[] = "net-connect-timeout";
const char kNetTimeout[] = "net-timeout";
const char kTsaTimeout[] = "tsa-timeout";
const char kCrlTimeout[] = "crl-timeout";
const char kMaxDownloadSize[] = "max-download-size";
const char kNetTimeoutVariable[] = "QUORVEX_NET_TIMEOUT";
constexpr int64_t kMaxSeconds = 24 * 3600;

// `path` with every link and "." or ".." resolved; for a path that does not exist (yet),
// its folder resolved and its name appended. Empty when not even the folder exists.
std::string Resolve(const std::string& path) {
    if (path.empty()) return std::string();
    // realpath allocates its result with malloc, hence free as the deleter; it fails for a path
    // that does not exist.
    std::unique_ptr<char, decltype(&free)> whole(realpath(path.c_str(), nullptr), &free);
    if (whole) return whole.get();
    // basename and dirname may modify their argument, so each gets its own copy of the path.
    std::string copy = path;
    std::string folderCopy = path;
    const std::string name = basename(copy.data());
    std::unique_ptr<char, decltype(&free)> folder(realpath(dirname(folderCopy.data()), nullptr),
                                                  &free);
    // A name of '.', '..' or '/' does not name a new entry in the folder, so such a path is left
    // unresolved.
    if (!folder || name == "." || name == ".." || name == "/") return std::string();
    // The root folder already ends in '/', so 'x' under '/' gives '/x', not '//x'.
    return std::string(folder.get()) + (std::string(folder.get()) == "/" ? "" : "/") + name;
}

// True for the folder itself or anything below it; the separator test keeps '/home/a/keysX' from
// counting as inside '/home/a/keys'. An empty argument is never inside.
bool Inside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.empty()) return false;
    return path == folder || (path.compare(0, folder.size(), folder) == 0 &&
                              (folder.back() == '/' || path[folder.size()] == '/'));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

int DefaultPort(const std::string& scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

bool Listed(const std::vector<std::string>& origins, const std::string& origin) {
    return std::find(origins.begin(), origins.end(), origin) != origins.end();
}

// Read afresh at each call; entries are normalised by OriginOf, and those without an origin are
// dropped.
std::vector<std::string> EnvironmentOrigins() {
    std::vector<std::string> origins;
    const char* list = getenv(kAllowOriginsVariable);
    std::istringstream entries(list ? list : "");
    std::string entry;
    while (std::getline(entries, entry, ','))
        if (const std::string origin = AccessPolicy::OriginOf(entry); !origin.empty())
            origins.push_back(origin);
    return origins;
}

}  // namespace

AccessPolicy AccessPolicy::Load() { return AccessPolicy(Settings::Load()); }

// A key store folder that does not resolve is kept as it is; an empty one makes Inside match
// nothing.
AccessPolicy::AccessPolicy(Settings settings) : settings_(std::move(settings)) {
    const std::string folder = FileKeyStore::DefaultDirectory();
    const std::string resolved = Resolve(folder);
    keyStore_ = resolved.empty() ? folder : resolved;
}

// Counts bytes against the cap left_. End of file returns 0, while a read error closes the file,
// so every later call also returns -1.
long ReadableFile::Read(unsigned char* buffer, std::size_t length) {
    if (!file_) return -1;
    const std::size_t got = fread(buffer, 1, length, file_.get());
    if (got == 0) {
        if (!ferror(file_.get())) return 0;
        file_.reset();
        return -1;
    }
    // With a cap of 100 and 60 bytes already read, a read that gets 50 exceeds the remaining 40
    // and returns -1, although the bytes were read.
    if (got > left_) {
        file_.reset();
        return -1;
    }
    left_ -= got;
    return static_cast<long>(got);
}

bool AccessPolicy::IsProtected(const std::string& path) const {
    const std::string resolved = Resolve(path);
    // What cannot be resolved cannot be checked: refused.
    return resolved.empty() || Inside(resolved, keyStore_);
}

uint64_t AccessPolicy::MaxFileSize() const {
    return static_cast<uint64_t>(settings_.Number(kMaxFileSize, kDefaultMaxFileSize, 0, INT64_MAX));
}

AccessPolicy::NetworkLimits AccessPolicy::Network() const {
    return Limits(kNetTimeout, kDefaultNetTimeout);
}

AccessPolicy::NetworkLimits AccessPolicy::TimestampExchange() const {
    return Limits(kTsaTimeout, kDefaultTsaTimeout);
}

AccessPolicy::NetworkLimits AccessPolicy::CrlDownload() const {
    return Limits(kCrlTimeout, kDefaultCrlTimeout);
}

// Each time-out is kept between 1 second and one day or else defaulted; $QUORVEX_NET_TIMEOUT then
// replaces the total for every kind alike.
AccessPolicy::NetworkLimits AccessPolicy::Limits(const char* totalKey, int64_t totalDefault) const {
    NetworkLimits limits{};
    limits.connectSeconds = static_cast<long>(
        settings_.Number(kConnectTimeout, kDefaultConnectTimeout, 1, kMaxSeconds));
    limits.totalSeconds =
        static_cast<long>(settings_.Number(totalKey, totalDefault, 1, kMaxSeconds));
    if (const char* seconds = getenv(kNetTimeoutVariable)) {
        char* end = nullptr;
        const long long value = strtoll(seconds, &end, 10);
        // Only a whole decimal number in range counts: '90' gives 90 s, while '90s', '' or '0'
        // leave the setting in place.
        if (*seconds && *end == '\0' && value >= 1 && value <= kMaxSeconds)
            limits.totalSeconds = static_cast<long>(value);
    }
    // A connection can never take longer than the whole transfer may.
    limits.connectSeconds = std::min(limits.connectSeconds, limits.totalSeconds);
    limits.maxBytes = static_cast<uint64_t>(
        settings_.Number(kMaxDownloadSize, kDefaultMaxDownloadSize, 0, INT64_MAX));
    return limits;
}

ReadableFile AccessPolicy::OpenForReading(const std::string& path) const {
    if (IsProtected(path)) return ReadableFile();
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = open(Resolve(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return ReadableFile();
    // Type and size are checked on the open descriptor rather than the name, so they hold for the
    // very file that will be read; the cap also goes to ReadableFile for a file that grows.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<uint64_t>(status.st_size) > MaxFileSize()) {
        close(fd);
        return ReadableFile();
    }
    // Blocking mode is restored once the file is known to be regular.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return ReadableFile();
    }
    return ReadableFile(file, MaxFileSize());
}

AccessPolicy::WriteOpen AccessPolicy::OpenForWriting(const std::string& path, FILE*& file) const {
    file = nullptr;
    // A path whose folder does not exist names nothing that could be opened.
    if (Resolve(path).empty()) return WriteOpen::Failed;
    // Tested after the missing-folder case, so a path that fails only because it cannot be
    // resolved is reported as Failed, not Refused.
    if (IsProtected(path)) return WriteOpen::Refused;
    // The checked name, without following a link put there since; O_NONBLOCK: a FIFO without
    // a reader fails instead of waiting for one.
    const int fd = open(Resolve(path).c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return WriteOpen::Failed;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        return WriteOpen::Failed;
    }
    return WriteOpen::Opened;
}

std::string AccessPolicy::OriginOf(const std::string& url) {
    const auto first = url.find_first_not_of(" \t");
    const auto last = url.find_last_not_of(" \t");
    if (first == std::string::npos) return std::string();
    std::string scheme, host, path, query;
    int port = -1;
    if (!URLParser::Parse(url.substr(first, last - first + 1), scheme, host, port, path, query,
                          false))
        return std::string();
    scheme = Lower(scheme);
    if (scheme == "file") return kLocalOrigin;
    if (scheme.empty() || host.empty()) return std::string();
    host = Lower(host);
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    std::string origin = scheme + "://" + host;
    if (port >= 0 && port != DefaultPort(scheme)) origin += ":" + std::to_string(port);
    return origin;
}

AccessPolicy::SiteStatus AccessPolicy::Site(const std::string& origin) const {
    if (origin.empty()) return SiteStatus::Denied;
    // The local origin and the environment list come before the deny lines, so the environment
    // overrides a stored denial; an origin in both deny and allow lines is denied.
    if (origin == kLocalOrigin || Listed(EnvironmentOrigins(), origin)) return SiteStatus::Allowed;
    if (Listed(settings_.All(kDenySite), origin)) return SiteStatus::Denied;
    if (Listed(settings_.All(kAllowSite), origin)) return SiteStatus::Allowed;
    return SiteStatus::Ask;
}

bool AccessPolicy::RememberSite(const std::string& origin, bool allowed) {
    if (origin.empty()) return false;
    // Both earlier answers are removed first, so one line remains for this origin; the change
    // stays in this policy's copy even when Save fails.
    settings_.Remove(kAllowSite, origin);
    settings_.Remove(kDenySite, origin);
    settings_.Add(allowed ? kAllowSite : kDenySite, origin);
    return settings_.Save();
}

}  // namespace Platform
