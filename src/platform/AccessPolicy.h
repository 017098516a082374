#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/Settings.h"

namespace Platform {

// The rules that protect the user from the pages that drive the plug-in and from the
// documents it reads: which sites may use it at all, which local files may be read or
// written, and how long and how much a download may take. Every operation asks this one
// unit; no operation keeps a rule of its own.
//
// Sites are origins, "scheme://host[:port]" in lower case without a default port; every
// local script shares the origin "file://". A site is allowed when it is "file://", when it
// is listed in $QUORVEX_ALLOW_ORIGINS (comma-separated origins) or when the settings hold
// "allow-origin = ORIGIN"; it is denied when the settings hold "deny-origin = ORIGIN" (and not
// allowed by the environment); otherwise the user is asked. Removing the line withdraws the
// answer.
//
// Files: nothing inside the key store folder (its keys, trust anchors, CRLs and settings) is
// ever read or written, whatever the path names (symbolic links and ".." are resolved first);
// only regular files are read, at most "max-file-size" bytes (default 2 GB), in chunks.
//
// Network: downloads (references, RetrievalMethod, inputs named by URL, CRLs) speak only
// http, https, ftp and file (kProtocols), follow no redirect, and end after
// "net-connect-timeout" seconds without a connection, "net-timeout" seconds in all
// ($QUORVEX_NET_TIMEOUT overrides it) or "max-download-size" bytes.
//
// A policy is a snapshot of the settings and the environment, read when it is made, so that
// a withdrawn answer counts from the next operation on. Not shared between threads.
// A local file opened for reading under the rules: a plain file stream read in chunks that
// stops being read at the size cap. Move-only; one thread.
class ReadableFile {
public:
    ReadableFile() = default;
    ReadableFile(FILE* file, uint64_t cap) : file_(file), left_(cap) {}

    // Whether the rules allowed the file and it could be opened.
    bool IsOpen() const { return file_ != nullptr; }
    // Up to `length` bytes into `buffer`: their number, 0 at the end of the file, -1 when
    // it cannot be read or has grown beyond the cap (it is then closed).
    long Read(unsigned char* buffer, std::size_t length);

private:
    struct Closer {
        void operator()(FILE* file) const { fclose(file); }
    };
    std::unique_ptr<FILE, Closer> file_;
    uint64_t left_ = 0;
};

class AccessPolicy {
public:
    // Settings keys and their defaults.
    static constexpr int64_t kDefaultMaxFileSize = int64_t{2} << 30;
    static constexpr int64_t kDefaultConnectTimeout = 30;  // seconds
    static constexpr int64_t kDefaultNetTimeout = 300;     // seconds
    static constexpr int64_t kDefaultTsaTimeout = 120;     // seconds
    static constexpr int64_t kDefaultCrlTimeout = 60;      // seconds
    static constexpr int64_t kDefaultMaxDownloadSize = int64_t{2} << 30;
    // The protocols a download may use (libcurl's list form).
    static constexpr char kProtocols[] = "http,https,ftp,file";

    // The rules of Settings::Load() and the environment.
    static AccessPolicy Load();
    explicit AccessPolicy(Settings settings);

    // The origin of a page address, or "" when it has none a site can be known by (no
    // scheme, or no host for a scheme other than "file").
    static std::string OriginOf(const std::string& url);

    enum class SiteStatus { Allowed, Denied, Ask };
    // What the rules say of `origin`; "" (unknown) is denied.
    SiteStatus Site(const std::string& origin) const;
    // Remembers the user's answer for `origin` in the settings file, replacing an earlier
    // one. False when the file could not be written (the answer then holds for nothing
    // beyond this call).
    bool RememberSite(const std::string& origin, bool allowed);

    // Whether `path` names something inside the key store folder, after resolving links.
    bool IsProtected(const std::string& path) const;
    // The local file at `path` for reading: not protected, a regular file (never a FIFO,
    // device or folder: opening does not block), not above the size cap. Not open when the
    // rules refuse it or it cannot be opened; callers give no reason, so a page cannot tell
    // a missing file from a refused one.
    ReadableFile OpenForReading(const std::string& path) const;

    enum class WriteOpen { Opened, Refused, Failed };
    // Opens `path` to write it from its start (created or truncated), in binary mode. Refused
    // when it lies in the key store folder (a symbolic link is followed only to check where
    // it points, and written through only when that is allowed); Failed when the system
    // could not open it (a folder, a missing folder, a FIFO nobody reads). `file` is set when
    // Opened; the caller closes it.
    WriteOpen OpenForWriting(const std::string& path, FILE*& file) const;

    // "max-file-size": the most bytes of a local file read.
    uint64_t MaxFileSize() const;

    struct NetworkLimits {
        long connectSeconds;
        long totalSeconds;
        uint64_t maxBytes;
    };
    NetworkLimits Network() const;
    // The same for the exchange with a timestamp authority, one small request and answer:
    // its total time-out is "tsa-timeout" (default 120 s; $QUORVEX_NET_TIMEOUT overrides it).
    NetworkLimits TimestampExchange() const;
    // The same for one location of a CRL download: "crl-timeout" (default 60 s;
    // $QUORVEX_NET_TIMEOUT overrides it).
    NetworkLimits CrlDownload() const;

private:
    NetworkLimits Limits(const char* totalKey, int64_t totalDefault) const;

    Settings settings_;
    std::string keyStore_;  // the key store folder, resolved when it exists
};

}  // namespace Platform
