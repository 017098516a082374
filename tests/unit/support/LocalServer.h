#pragma once

// Small TCP and HTTP servers on 127.0.0.1 (a free port) for tests, stopped by their
// destructors. Every socket has 10-second send and receive timeouts, so no test can hang
// on a peer that went away.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qtest {

inline bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

inline bool SendAll(int fd, const std::string& text) {
    return SendAll(fd, text.data(), text.size());
}

// The request head up to and including the blank line; what arrived when the peer
// closes or goes quiet.
inline std::string ReadRequestHead(int fd) {
    std::string head;
    char chunk[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
            break;
        }
        head.append(chunk, static_cast<size_t>(got));
    }
    return head;
}

// A listening socket on 127.0.0.1 with a free port; every accepted connection is served
// by `handler` on its own thread and closed afterwards.
class LocalTcpServer {
public:
    using Handler = std::function<void(int fd)>;

    explicit LocalTcpServer(Handler handler) : handler_(std::move(handler)) {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listen_, 16) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listen_ >= 0) {
                close(listen_);
            }
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    LocalTcpServer(const LocalTcpServer&) = delete;
    LocalTcpServer& operator=(const LocalTcpServer&) = delete;

    ~LocalTcpServer() {
        stopping_ = true;
        acceptor_.join();
        for (std::thread& worker : workers_) {
            worker.join();
        }
        close(listen_);
    }

    int Port() const { return port_; }
    bool Stopping() const { return stopping_; }

    int Accepted() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(openings_.size());
    }

    // The first bytes (up to 64) each accepted connection sent, in order of acceptance.
    std::vector<std::string> Openings() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return openings_;
    }

private:
    void AcceptLoop() {
        while (!stopping_) {
            pollfd ready{listen_, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) {
                continue;
            }
            const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            timeval timeout{10, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            size_t index = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                index = openings_.size();
                openings_.emplace_back();
            }
            workers_.emplace_back([this, fd, index] {
                const std::string opening = Peek(fd);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    openings_[index] = opening;
                }
                handler_(fd);
                close(fd);
            });
        }
    }

    // Waits up to a second for the client's first bytes without consuming them.
    static std::string Peek(int fd) {
        char bytes[64];
        ssize_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 50) > 0) {
                got = recv(fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
                if (got <= 0 || got >= 8) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return got > 0 ? std::string(bytes, static_cast<size_t>(got)) : std::string();
    }

    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> openings_;
    std::vector<std::thread> workers_;  // touched by the acceptor only, then joined
    std::thread acceptor_;
};

enum class Framing {
    kContentLength,
    kCloseDelimited,
    kChunked,
    kTruncated,  // announces twice the body's length, sends the body and closes
};

inline const char* FramingName(Framing framing) {
    switch (framing) {
        case Framing::kContentLength:
            return "ContentLength";
        case Framing::kCloseDelimited:
            return "CloseDelimited";
        case Framing::kChunked:
            return "Chunked";
        case Framing::kTruncated:
            return "Truncated";
    }
    return "";
}

inline void PrintTo(Framing framing, std::ostream* out) { *out << FramingName(framing); }

// Sends one HTTP/1.1 response; `status` is e.g. "200 OK", `headers` extra header lines
// each ending in CRLF.
inline void SendResponse(int fd, const std::string& status, const std::string& body,
                         Framing framing, const std::string& headers = std::string()) {
    std::string head = "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + headers;
    switch (framing) {
        case Framing::kContentLength:
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            break;
        case Framing::kTruncated:
            head += "Content-Length: " + std::to_string(2 * body.size() + 1) + "\r\n";
            break;
        case Framing::kChunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
        case Framing::kCloseDelimited:
            break;
    }
    head += "\r\n";
    if (!SendAll(fd, head)) {
        return;
    }
    if (framing != Framing::kChunked) {
        SendAll(fd, body);
    } else {
        // Chunks of uneven sizes, some far above libcurl's buffer.
        const size_t sizes[] = {1, 777, 16384, 16385, 40000, 3, 100000};
        size_t offset = 0;
        for (size_t i = 0; offset < body.size(); ++i) {
            const size_t size = std::min(sizes[i % 7], body.size() - offset);
            char line[32];
            std::snprintf(line, sizeof line, "%zx\r\n", size);
            if (!SendAll(fd, line) || !SendAll(fd, body.data() + offset, size) ||
                !SendAll(fd, "\r\n")) {
                return;
            }
            offset += size;
        }
        SendAll(fd, "0\r\n\r\n");
    }
    shutdown(fd, SHUT_WR);
}

// An HTTP server that records each request line and lets `respond` answer it.
class LocalHttpServer {
public:
    using Responder = std::function<void(int fd, const std::string& requestLine)>;

    explicit LocalHttpServer(Responder respond)
        : respond_(std::move(respond)), server_([this](int fd) { Serve(fd); }) {}

    // Answers every request with `body` as a 200 response.
    static Responder Fixed(const std::string& body, Framing framing = Framing::kContentLength) {
        return [body, framing](int fd, const std::string&) {
            SendResponse(fd, "200 OK", body, framing);
        };
    }

    int Port() const { return server_.Port(); }
    const LocalTcpServer& Tcp() const { return server_; }

    std::vector<std::string> RequestLines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    void Serve(int fd) {
        const std::string head = ReadRequestHead(fd);
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        }
        respond_(fd, line);
    }

    Responder respond_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    LocalTcpServer server_;  // last: stopped before the members its threads use
};

}  // namespace qtest
