#include "support/URLStreamMac.h"

#include <strings.h>

#include <algorithm>
#include <boost/thread/thread.hpp>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/AccessPolicy.h"
#include "platform/Settings.h"
#include "support/Logger.h"
#include "support/URLParser.h"

namespace {

// Resume a paused transfer only once a whole chunk of libcurl's usual size fits.
constexpr std::size_t kResumeRoom = CURL_MAX_WRITE_SIZE;
// The longest a read waits for the network before it answers "nothing yet".
constexpr int kPollMilliseconds = 100;

bool IsHttpURL(const char* url) { return strncasecmp(url, "http://", 7) == 0; }

// Whether `url`, when it is a file URL, names a local file the access policy lets be read.
bool LocalFileAllowed(const char* url) {
    if (strncasecmp(url, "file:", 5) != 0) return true;
    std::string scheme, host, path, query;
    int port = -1;
    if (!URLParser::Parse(url, scheme, host, port, path, query, true)) return false;
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0) return false;
    return path.find('\0') == std::string::npos &&
           Platform::AccessPolicy::Load().OpenForReading(path).IsOpen();
}

}  // namespace

URLStream* CreateURLStream(const char* url) { return new URLStreamMac(url); }

URLStreamMac::URLStreamMac(const char* url) {
    try {
        if (!Configure(url)) {
            DropHandles();
        }
    } catch (...) {
        // Construction never fails visibly: without handles every read answers -2.
        DropHandles();
    }
}

URLStreamMac::~URLStreamMac() { DropHandles(); }

void URLStreamMac::DropHandles() {
    if (attached_) {
        curl_multi_remove_handle(multi_.get(), easy_.get());
        attached_ = false;
    }
    easy_.reset();
    multi_.reset();
}

bool URLStreamMac::Configure(const char* url) {
    // libcurl's implicit global set-up is not safe when two threads create the first
    // handles at the same time.
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // libcurl would open a FIFO and wait for a writer, or read a device without end; local
    // files follow the access policy's rules for local files.
    if (url != nullptr && !LocalFileAllowed(url)) {
        refused_ = true;
        return true;
    }
    buffer_.resize(kBufferSize);
    multi_.reset(curl_multi_init());
    easy_.reset(curl_easy_init());
    if (!multi_ || !easy_) {
        return false;
    }
    CURL* easy = easy_.get();
    if (curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &URLStreamMac::WriteCallback) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_URL, url) != CURLE_OK) {
        return false;
    }
    // What a document or page may make the plug-in fetch: the access policy's protocols
    // (also after a redirect, although none is followed), time-outs and size cap.
    const auto limits = Platform::AccessPolicy::Load().Network();
    maxBytes_ = limits.maxBytes;
    if (curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, Platform::AccessPolicy::kProtocols) !=
            CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, Platform::AccessPolicy::kProtocols) !=
            CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, limits.totalSeconds) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(limits.maxBytes)) != CURLE_OK) {
        return false;
    }
    // A deployment whose servers use a private authority names its certificates here
    // (PEM); by default the system's authorities are trusted.
    const std::string caFile = Platform::Settings::Load().Text("tls-ca-file", "");
    if (!caFile.empty() && curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str()) != CURLE_OK) {
        return false;
    }
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
        return false;
    }
    attached_ = true;
    return url == nullptr || ApplyProxies(url);
}

bool URLStreamMac::ApplyProxies(const char* url) {
    // An empty no-proxy list keeps libcurl from reading no_proxy from the environment.
    if (curl_easy_setopt(easy_.get(), CURLOPT_NOPROXY, "") != CURLE_OK) {
        return false;
    }
    const ProxySettings settings = ProxySettings::FromEnvironment();
    const bool http = IsHttpURL(url);
    if (http && settings.http.Enabled()) {
        return HandleHTTPProxy(settings.http);
    }
    if (!http && settings.socks.Enabled()) {
        return HandleOtherProxy(settings.socks);
    }
    // An empty proxy keeps libcurl from taking one from the environment (https_proxy,
    // ALL_PROXY, ...), which would break the rule above.
    return curl_easy_setopt(easy_.get(), CURLOPT_PROXY, "") == CURLE_OK;
}

bool URLStreamMac::HandleHTTPProxy(const ProxyEndpoint& proxy) {
    QLOG("HandleHTTPProxy", "Found out Mac HTTP proxy: %s:%d", proxy.host.c_str(), proxy.port);
    return SetProxy(CURLPROXY_HTTP, proxy);
}

bool URLStreamMac::HandleOtherProxy(const ProxyEndpoint& proxy) {
    QLOG("HandleOtherProxy", "Found out Mac SOCKS proxy: %s:%d", proxy.host.c_str(), proxy.port);
    return SetProxy(CURLPROXY_SOCKS4, proxy);
}

bool URLStreamMac::SetProxy(long type, const ProxyEndpoint& proxy) {
    CURL* easy = easy_.get();
    if (curl_easy_setopt(easy, CURLOPT_PROXYTYPE, type) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.host.c_str()) != CURLE_OK) {
        return false;
    }
    // Without a port libcurl takes the proxy's default.
    return proxy.port == 0 ||
           curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(proxy.port)) == CURLE_OK;
}

size_t URLStreamMac::WriteCallback(char* data, size_t size, size_t count, void* stream) {
    if (stream == nullptr) {
        return 0;
    }
    return static_cast<URLStreamMac*>(stream)->Store(data, size * count);
}

size_t URLStreamMac::Store(const char* data, size_t length) {
    // A body beyond the cap (an endless one, or one without a length) ends the transfer.
    if (length > maxBytes_ - std::min<unsigned long long>(received_, maxBytes_)) {
        storeFailed_ = true;
        return 0;
    }
    if (buffer_.size() - end_ < length && position_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + position_, Waiting());
        end_ -= position_;
        position_ = 0;
    }
    if (buffer_.size() - end_ < length) {
        // Pausing only helps when the chunk fits once read has emptied the buffer.
        if (length <= buffer_.size() && CanPause()) {
            paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        try {
            buffer_.resize(end_ + length);
        } catch (const std::bad_alloc&) {
            storeFailed_ = true;
            return 0;  // libcurl ends the transfer with a write error
        }
    }
    std::memcpy(buffer_.data() + end_, data, length);
    end_ += length;
    received_ += length;
    return length;
}

bool URLStreamMac::CanPause() const {
    // libcurl cannot pause transfers that do not use the network (file URLs): asking
    // would fail the transfer.
    char* scheme = nullptr;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_SCHEME, &scheme) != CURLE_OK || scheme == nullptr) {
        return false;
    }
    return strcasecmp(scheme, "file") != 0;
}

bool URLStreamMac::Resume() {
    // libcurl may hand over the held-back data at once, through the write callback,
    // which may pause again.
    paused_ = false;
    return curl_easy_pause(easy_.get(), CURLPAUSE_CONT) == CURLE_OK;
}

void URLStreamMac::Finish() {
    finished_ = true;
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
            result = message->data.result;
        }
    }
    // A transfer that broke off after delivering bytes must not pass for a complete one;
    // one that failed before any byte arrived ends without data, as callers expect.
    incomplete_ = storeFailed_ || (result != CURLE_OK && received_ > 0);
}

long URLStreamMac::read(unsigned char* buffer, unsigned long length) {
    // Like a transfer that failed before any byte arrived.
    if (refused_) {
        return -1;
    }
    if (!multi_ || !easy_ || !attached_ || failed_) {
        return -2;
    }
    if (paused_ && !finished_ && buffer_.size() - Waiting() >= kResumeRoom && !Resume()) {
        failed_ = true;
        return -2;
    }
    if (Waiting() == 0) {
        if (finished_) {
            return incomplete_ ? -2 : -1;
        }
        position_ = 0;
        end_ = 0;
        int running = 0;
        const CURLMcode code = curl_multi_perform(multi_.get(), &running);
        boost::this_thread::interruption_point();
        if (code == CURLM_CALL_MULTI_PERFORM) {
            return 0;
        }
        if (code != CURLM_OK) {
            failed_ = true;
            return -2;
        }
        if (running == 0) {
            Finish();
        } else if (Waiting() == 0) {
            // Nothing yet: wait on the transfer's sockets (briefly, so that the caller stays
            // responsive) instead of asking again at once.
            curl_multi_poll(multi_.get(), nullptr, 0, kPollMilliseconds, nullptr);
        }
    }
    if (Waiting() == 0) {
        return 0;
    }
    const std::size_t count = Waiting() < length ? Waiting() : static_cast<std::size_t>(length);
    std::memcpy(buffer, buffer_.data() + position_, count);
    position_ += count;
    return static_cast<long>(count);
}

long URLStreamMac::ResponseCode() const {
    char* scheme = nullptr;
    long code = 0;
    if (!easy_ || curl_easy_getinfo(easy_.get(), CURLINFO_SCHEME, &scheme) != CURLE_OK ||
        scheme == nullptr ||
        (strcasecmp(scheme, "http") != 0 && strcasecmp(scheme, "https") != 0) ||
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) {
        return 0;
    }
    return code;
}
