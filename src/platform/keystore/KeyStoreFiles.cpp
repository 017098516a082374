/*
 * Small POSIX file helpers for the key store: listing a folder's regular files, reading a whole
 * file into memory with a size cap, creating private folders, replacing a file through a temporary
 * file and a rename, and finding the home folder. Failures come back as an empty list, false or an
 * empty string; ListFiles and ReadWholeFile also log them. WriteFileAtomically names its temporary
 * file with a leading dot, so ListFiles never returns it.
 */
#include "platform/keystore/KeyStoreFiles.h"

#include <dirent.h>
#include <openssl/crypto.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "support/Logger.h"

namespace Platform {
namespace KeyStoreFiles {

namespace {

// Deleter for FilePtr, so a file opened here is closed on every return path.
struct FileClose {
    void operator()(FILE* p) const { fclose(p); }
};
struct DirClose {
    void operator()(DIR* p) const { closedir(p); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;
using DirPtr = std::unique_ptr<DIR, DirClose>;

}  // namespace

std::vector<std::string> ListFiles(const std::string& folder, const char* func) {
    std::vector<std::string> files;
    // ENOENT and ENOTDIR mean there is simply no folder, so they return an empty list without a
    // log line.
    DirPtr dir(opendir(folder.c_str()));
    if (!dir) {
        if (errno != ENOENT && errno != ENOTDIR) {
            QLOG(func, "Cannot read the folder %s (errno %d)", folder.c_str(), errno);
        }
        return files;
    }
    while (const dirent* entry = readdir(dir.get())) {
        // This also drops "." and "..", besides hidden files such as the temporary files written
        // below.
        if (entry->d_name[0] == '.') continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        // stat follows symbolic links, so a link to a regular file is listed and a link to a
        // folder is not.
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) files.push_back(path);
    }
    // Sorting gives a stable order, because readdir returns entries in no fixed order.
    std::sort(files.begin(), files.end());
    return files;
}

// Overwrites the held bytes before the vector frees them.
WipedBytes::~WipedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

bool ReadWholeFile(const std::string& path, Bytes& data, const char* func, mode_t* mode) {
    // Cleared first, so data is empty after every false return.
    data.clear();
    FilePtr file(fopen(path.c_str(), "rb"));
    struct stat info;
    // fstat looks at the opened file, so the size checked is that of the file being read and not
    // of whatever the path names later.
    if (!file || fstat(fileno(file.get()), &info) != 0) {
        QLOG(func, "Skipped %s: cannot be read (errno %d)", path.c_str(), errno);
        return false;
    }
    if (info.st_size > kMaxFileSize) {
        QLOG(func, "Skipped %s: larger than %ld bytes", path.c_str(), kMaxFileSize);
        return false;
    }
    if (mode) *mode = info.st_mode;
    data.resize(static_cast<size_t>(info.st_size));
    // An empty file skips fread and returns true with empty data.
    if (!data.empty() && fread(data.data(), 1, data.size(), file.get()) != data.size()) {
        QLOG(func, "Skipped %s: cannot be read", path.c_str());
        data.clear();
        return false;
    }
    return true;
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    // The search starts at index 1 so that a leading slash gives no empty prefix; "/a/b" checks
    // "/a" and then "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        struct stat info;
        if (stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            if (slash == std::string::npos) break;
            continue;
        }
        // EEXIST is accepted because another process may create the same folder in between.
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteFileAtomically(const std::string& folder, const std::string& path, const Bytes& data) {
    std::string temporary = folder + "/.crl-XXXXXX";
    // mkstemp replaces the XXXXXX in place and opens a new file that did not exist before.
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) return false;
    FilePtr file(fdopen(fd, "wb"));
    if (!file) {
        // fdopen failed, so nothing owns fd yet and it must be closed here.
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool written = fwrite(data.data(), 1, data.size(), file.get()) == data.size();
    // Every step runs even after an earlier one fails; written keeps only whether all of them
    // succeeded.
    written = fflush(file.get()) == 0 && written;
    written = fsync(fileno(file.get())) == 0 && written;
    // release hands the FILE to fclose so the unique_ptr does not close it a second time.
    written = fclose(file.release()) == 0 && written;
    // The temporary file sits in the target's folder, so rename replaces path in one step on the
    // same filesystem.
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string HomeDirectory() {
    const char* home = getenv("HOME");
    // An empty HOME is treated as unset.
    if (home && *home) return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

}  // namespace KeyStoreFiles
}  // namespace Platform
