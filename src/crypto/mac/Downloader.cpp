/*
 * Reads one CRL location into memory and hands its bytes back whole. DownloadFile pulls 512-byte
 * reads from a URLStream (the injected one or its own) and passes each to DownloadFunc, which
 * stores it as a separate chunk and adds to total_. It stops at end of stream, a read failure, the
 * time-out or a non-2xx http(s) status. CopyToBuffer then concatenates the chunks and, if asked,
 * turns a PEM CRL into DER in place. DownloadFile never clears earlier chunks, so they stay until
 * ClearDownload, which the destructor also calls.
 */
#include "crypto/mac/Downloader.h"

#include <strings.h>

#include <boost/thread/thread.hpp>
#include <cstring>

#include "crypto/CRLDownloader.h"
#include "support/Logger.h"
#include "support/URLStream.h"

namespace {

// Each read asks for at most this many bytes, and each non-empty read becomes one chunk.
const unsigned long kChunkSize = 512;
// How long to wait before asking a stream that had nothing again.
const boost::chrono::milliseconds kIdleWait(2);

bool IsHTTP(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 ||
           strncasecmp(url.c_str(), "https://", 8) == 0;
}

}  // namespace

Downloader::Downloader() = default;

Downloader::Downloader(URLStream* stream) : stream_(stream) {}

Downloader::~Downloader() { ClearDownload(); }

bool Downloader::DownloadFile(const std::string& url) {
    QLOG("DownloadFile", "Entering function");
    std::unique_ptr<URLStream> own;
    URLStream* stream = stream_;
    if (!stream) {
        own.reset(CreateURLStream(url.c_str()));
        stream = own.get();
    }
    // Reset first, so a download that fails while reading reports 0 and not an earlier answer's
    // status.
    responseCode_ = 0;
    const auto start = std::chrono::steady_clock::now();
    unsigned char buffer[kChunkSize];
    for (;;) {
        // Read results: more than 0 is bytes, 0 is nothing yet, -1 is end of stream, and any other
        // negative value is a failure.
        const long got = stream->read(buffer, sizeof buffer);
        // An interruption thrown here still deletes a stream this call created, because `own`
        // releases it.
        boost::this_thread::interruption_point();
        if (got > 0) {
            DownloadFunc(buffer, static_cast<unsigned long>(got));
        } else if (got == -1) {
            break;
        } else if (got != 0) {
            QLOG("DownloadFile", "Reading %s failed", url.c_str());
            return false;
        }
        // Checked after every read, including productive ones, against the elapsed time since the
        // start. The default maximum duration is never reached.
        if (std::chrono::steady_clock::now() - start >= timeout_) {
            QLOG("DownloadFile", "Reading %s took too long", url.c_str());
            return false;
        }
        // A stream with nothing yet is asked again after a short wait, not in a busy loop.
        if (got == 0) boost::this_thread::sleep_for(kIdleWait);
    }
    responseCode_ = stream->ResponseCode();
    // For example, 404 or 301 fails and 204 passes. Other schemes skip this check, with
    // ResponseCode() being whatever the stream reports.
    if (IsHTTP(url) && (responseCode_ < 200 || responseCode_ > 299)) {
        QLOG("DownloadFile", "The server answered %s with status %ld", url.c_str(), responseCode_);
        return false;
    }
    // total_ also counts chunks left over from an earlier call that were not cleared.
    return total_ > 0;
}

std::size_t Downloader::CopyToBuffer(unsigned char* destination, bool decodePEM) const {
    if (!destination) return 0;
    std::size_t offset = 0;
    for (const std::vector<unsigned char>& chunk : chunks_) {
        std::memcpy(destination + offset, chunk.data(), chunk.size());
        offset += chunk.size();
    }
    std::vector<unsigned char> der;
    // The PEM check sees the whole concatenated text, because every chunk was copied above.
    if (decodePEM && Crypto::CRLDownloader::HasPEMMarker(destination, total_)) {
        QLOG("CopyToBuffer", "Downloaded PEM CRL using HTTP, FTP of FILE protocol, decoding...");
        // DER is shorter than its Base64 text, so it fits where the text was.
        if (Crypto::CRLDownloader::DecodePEM(destination, total_, der) && der.size() <= total_) {
            std::memcpy(destination, der.data(), der.size());
            return der.size();
        }
    }
    return total_;
}

void Downloader::DownloadFunc(const void* data, unsigned long length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    chunks_.emplace_back(bytes, bytes + length);
    total_ += length;
}

void Downloader::ClearDownload() {
    chunks_.clear();
    total_ = 0;
}
