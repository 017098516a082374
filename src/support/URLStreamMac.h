#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "support/ProxySettings.h"
#include "support/URLStream.h"

// URLStream over one libcurl easy handle driven by its own multi handle, one transfer
// step per read. Received bytes wait in a 32768-byte buffer until read hands them out;
// when a chunk does not fit, the transfer is paused and resumed once read has made room,
// so every byte is kept in order. Protocols libcurl cannot pause (file), and chunks larger
// than the whole buffer, make the buffer grow instead.
//
// Used by one thread at a time, as URLStream says; owns both libcurl handles.
//
// Proxies come from the system settings read at construction (ProxySettings): URLs
// beginning "http://" (any case) use the HTTP proxy, all others the SOCKS proxy as
// SOCKS4; nothing else, whatever libcurl would read from the environment. Servers of https
// URLs are checked against the system's authorities, or those of the PEM file the setting
// "tls-ca-file" names.
// No redirects are followed and HTTP error bodies are delivered like any other. The access
// policy (Platform::AccessPolicy::Network) limits the protocols (http, https, ftp, file),
// the time to connect, the whole transfer's time and its size: a transfer beyond them fails.
// A read that finds nothing waits up to 100 ms on the transfer's sockets, never spins. A file
// URL whose file the policy would not read (key store, FIFO, device, over the size cap) ends
// without data, as a missing file does.
class URLStreamMac : public URLStream {
public:
    static constexpr std::size_t kBufferSize = 32768;

    // `url` may be null. Never throws; see CreateURLStream.
    explicit URLStreamMac(const char* url);
    ~URLStreamMac() override;

    long read(unsigned char* buffer, unsigned long length) override;
    long ResponseCode() const override;

private:
    struct MultiDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };

    static size_t WriteCallback(char* data, size_t size, size_t count, void* stream);
    size_t Store(const char* data, size_t length);
    bool CanPause() const;
    bool Configure(const char* url);
    // Easy handle first, then the multi handle.
    void DropHandles();
    bool ApplyProxies(const char* url);
    bool HandleHTTPProxy(const ProxyEndpoint& proxy);
    bool HandleOtherProxy(const ProxyEndpoint& proxy);
    bool SetProxy(long type, const ProxyEndpoint& proxy);
    bool Resume();
    void Finish();
    std::size_t Waiting() const { return end_ - position_; }

    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::vector<unsigned char> buffer_;
    // Bytes in [position_, end_) have been received and not yet handed out.
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    bool finished_ = false;

    bool attached_ = false;     // the easy handle is in the multi handle
    bool paused_ = false;       // the write callback asked libcurl to pause
    bool failed_ = false;       // -2 from now on
    bool refused_ = false;      // a file URL the access policy refuses: ends without data
    bool storeFailed_ = false;  // the buffer could not grow for a chunk
    bool incomplete_ = false;   // the transfer failed after bytes had arrived
    unsigned long long received_ = 0;
    unsigned long long maxBytes_ = 0;
};
