#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class URLStream;

// One non-LDAP CRL location read into memory through the URL streams: the chunks received,
// in order. Used by the one thread that downloads.
class Downloader {
public:
    // The download makes (and deletes) its own stream for the URL.
    Downloader();
    // Reads `stream` instead (not owned; it must outlive the download).
    explicit Downloader(URLStream* stream);
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;
    ~Downloader();

    // The longest one location may take; by default no limit.
    void SetTimeout(std::chrono::milliseconds timeout) {
        timeout_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
    }

    // Reads `url` whole. True when the stream ended after at least one byte, and, for http
    // and https, with a success status (2xx): an error page is not the resource. False on a
    // read failure, an empty resource or when the time-out passed. Interruption points after
    // every read (boost::thread_interrupted leaves through here).
    bool DownloadFile(const std::string& url);

    // Copies every chunk in order to `destination`, which must hold Total() bytes. With
    // `decodePEM` and bytes that hold a PEM CRL block, writes the block's DER instead.
    // Returns the number of bytes written; 0 for a null destination.
    std::size_t CopyToBuffer(unsigned char* destination, bool decodePEM) const;
    // Appends one chunk.
    void DownloadFunc(const void* data, unsigned long length);
    // Frees every chunk; Total() becomes 0.
    void ClearDownload();

    std::size_t Total() const { return total_; }
    // The status of the last http or https answer; 0 for other schemes.
    long ResponseCode() const { return responseCode_; }

private:
    std::vector<std::vector<unsigned char>> chunks_;
    std::size_t total_ = 0;
    URLStream* stream_ = nullptr;
    std::chrono::steady_clock::duration timeout_ = std::chrono::steady_clock::duration::max();
    long responseCode_ = 0;
};
