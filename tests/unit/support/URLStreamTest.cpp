#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/LocalServer.h"
#include "support/Logger.h"
#include "support/ScopedEnv.h"
#include "support/URLStream.h"

namespace {

using qtest::Framing;
using qtest::LocalHttpServer;
using qtest::LocalTcpServer;
using qtest::ScopedEnv;

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr long kTimedOut = -100;

struct ReadResult {
    std::string data;
    long firstNonZero = 0;
    long end = kTimedOut;  // -1, -2, or kTimedOut
};

// Reads until the stream ends, `length` bytes at a time, checking that no read reports or
// writes more than it was given room for, and that the end is final.
ReadResult ReadAll(URLStream& stream, unsigned long length) {
    ReadResult result;
    const unsigned char kGuard = 0xA5;
    std::vector<unsigned char> buffer(length + 16, kGuard);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        const long got = stream.read(buffer.data(), length);
        if (got != 0 && result.firstNonZero == 0) {
            result.firstNonZero = got;
        }
        if (got > 0) {
            EXPECT_LE(static_cast<unsigned long>(got), length);
            result.data.append(reinterpret_cast<const char*>(buffer.data()),
                               static_cast<size_t>(got));
        } else if (got == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            result.end = got;
            EXPECT_EQ(got, stream.read(buffer.data(), length)) << "the end is final";
            break;
        }
    }
    for (size_t i = length; i < buffer.size(); ++i) {
        EXPECT_EQ(kGuard, buffer[i]) << "written past the given length at " << i;
    }
    return result;
}

ReadResult ReadURL(const std::string& url, unsigned long length) {
    std::unique_ptr<URLStream> stream(CreateURLStream(url.c_str()));
    EXPECT_NE(nullptr, stream);
    return ReadAll(*stream, length);
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

std::string LocalURL(int port, const std::string& path = "/x") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// A temporary folder removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvx-url-XXXXXX").string();
        path_ = mkdtemp(&pattern[0]) != nullptr ? pattern : "";
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    const std::string& Path() const { return path_; }

    std::string Write(const std::string& name, const std::string& content) const {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::string path_;
};

// --- Bodies arrive whole and in order -------------------------------------------------

class LargeBodyTest : public ::testing::TestWithParam<std::tuple<Framing, unsigned long>> {};

TEST_P(LargeBodyTest, EveryByteArrivesInOrder) {
    const Framing framing = std::get<0>(GetParam());
    const unsigned long length = std::get<1>(GetParam());
    const std::string body = RandomBytes(5 * 1024 * 1024 + 17, 7);
    LocalHttpServer server(LocalHttpServer::Fixed(body, framing));

    const ReadResult result = ReadURL(LocalURL(server.Port()), length);

    EXPECT_EQ(-1, result.end);
    EXPECT_EQ(body.size(), result.data.size());
    EXPECT_TRUE(result.data == body) << "the body differs from what was sent";
}

INSTANTIATE_TEST_SUITE_P(URLStream, LargeBodyTest,
                         ::testing::Combine(::testing::Values(Framing::kContentLength,
                                                              Framing::kCloseDelimited,
                                                              Framing::kChunked),
                                            ::testing::Values(1UL, 4093UL, 1UL << 20)),
                         [](const ::testing::TestParamInfo<LargeBodyTest::ParamType>& info) {
                             return std::string(qtest::FramingName(std::get<0>(info.param))) +
                                    "_Length" + std::to_string(std::get<1>(info.param));
                         });

TEST(URLStreamTest, FileURLDeliversTheFileThenEnds) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // Sizes around and far beyond the receive buffer: file transfers cannot be paused.
    for (size_t size : {0UL, 1UL, 32767UL, 32768UL, 32769UL, 3000001UL}) {
        const std::string content = RandomBytes(size, static_cast<unsigned>(size));
        const std::string file = dir.Write("f" + std::to_string(size), content);
        for (unsigned long length : {1UL, 65536UL}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", length " + std::to_string(length));
            const ReadResult result = ReadURL("file://" + file, length);
            EXPECT_EQ(-1, result.end);
            EXPECT_TRUE(result.data == content) << "got " << result.data.size() << " bytes";
        }
    }
}

// HTTP error responses are bodies like any other, and redirects are not followed.
TEST(URLStreamTest, EveryResponseBodyIsDeliveredAsItCame) {
    struct Case {
        const char* status;
        const char* headers;
        const char* body;
    } cases[] = {
        {"200 OK", "", "plain"},
        {"200 OK", "", ""},
        {"404 Not Found", "", "no such CRL"},
        {"500 Internal Server Error", "", "broken"},
        {"302 Found", "Location: /elsewhere\r\n", "moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LocalHttpServer server([&c](int fd, const std::string&) {
            qtest::SendResponse(fd, c.status, c.body, Framing::kContentLength, c.headers);
        });
        const ReadResult result = ReadURL(LocalURL(server.Port(), "/crl"), 4096);
        EXPECT_EQ(-1, result.end);
        EXPECT_EQ(c.body, result.data);
        EXPECT_EQ(std::vector<std::string>{"GET /crl HTTP/1.1"}, server.RequestLines());
    }
}

// --- Failures ---------------------------------------------------------------------------

TEST(URLStreamTest, TransferErrorEndsWithoutData) {
    // A bound socket that does not listen refuses connections.
    const int refusing = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(0, bind(refusing, reinterpret_cast<sockaddr*>(&address), size));
    ASSERT_EQ(0, getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &size));
    ScopedEnv env({});

    for (const std::string& url :
         {std::string("http://nonexistent.invalid/crl"), LocalURL(ntohs(address.sin_port)),
          std::string("file:///nonexistent-qvx-dir/none.crl")}) {
        for (unsigned long length : {1UL, 65536UL}) {
            SCOPED_TRACE(url);
            const ReadResult result = ReadURL(url, length);
            EXPECT_EQ(-1, result.firstNonZero);
            EXPECT_EQ(-1, result.end);
            EXPECT_EQ("", result.data);
        }
    }
    close(refusing);
}

// What a hostile document may name ends soon and without data: a file URL of something the
// access policy would not read, a protocol outside http, https, ftp and file (the server
// never sees a connection), a server that accepts and never answers (the total time-out).
TEST(URLStreamTest, HostileURLsEndWithoutDataAndWithoutHanging) {
    std::atomic<int> connections{0};
    LocalTcpServer sink([&](int) { ++connections; });
    LocalTcpServer silent([](int fd) {
        char byte;
        while (recv(fd, &byte, 1, 0) > 0) {
        }
    });
    const std::string fifo = std::filesystem::temp_directory_path() / "quorvex-url-fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    ScopedEnv env(ScopedEnv::Values{{"QUORVEX_NET_TIMEOUT", "1"}});
    const std::string sinkHost = "127.0.0.1:" + std::to_string(sink.Port());
    for (const std::string& url :
         {std::string("file:///dev/zero"), "file://" + fifo, "gopher://" + sinkHost + "/_x",
          "dict://" + sinkHost + "/d:x", "telnet://" + sinkHost + "/",
          "http://127.0.0.1:" + std::to_string(silent.Port()) + "/never"}) {
        SCOPED_TRACE(url);
        const ReadResult result = ReadURL(url, 4096);
        EXPECT_EQ(-1, result.end);
        EXPECT_EQ("", result.data);
    }
    EXPECT_EQ(0, connections.load());
    unlink(fifo.c_str());
}

// A resource that broke off must not pass for a complete one.
TEST(URLStreamTest, TransferBrokenOffAfterDataFails) {
    const std::string body = RandomBytes(100000, 3);
    LocalHttpServer server(LocalHttpServer::Fixed(body, Framing::kTruncated));

    const ReadResult result = ReadURL(LocalURL(server.Port()), 4096);

    EXPECT_EQ(-2, result.end);
    EXPECT_TRUE(result.data == body) << "got " << result.data.size() << " bytes";
}

// --- Lifecycle and threads -------------------------------------------------------------

TEST(URLStreamTest, ReadIsAnInterruptionPoint) {
    // The server takes the request and never answers; it lets go when the client does.
    LocalTcpServer holder([](int fd) {
        qtest::ReadRequestHead(fd);
        char byte;
        recv(fd, &byte, 1, 0);
    });
    const std::string url = LocalURL(holder.Port());
    // Shared, so that a reader left behind by a failed assertion touches nothing freed.
    struct State {
        std::atomic<bool> interrupted{false};
        std::atomic<bool> ended{false};
        std::atomic<bool> done{false};
    };
    const auto state = std::make_shared<State>();

    boost::thread reader([state, url] {
        std::unique_ptr<URLStream> stream(CreateURLStream(url.c_str()));
        unsigned char buffer[256];
        try {
            while (stream->read(buffer, sizeof buffer) >= 0) {
                // Not a Boost sleep, so that the interruption can only come from read.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            state->ended = true;
        } catch (const boost::thread_interrupted&) {
            state->interrupted = true;
        }
        state->done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (holder.Accepted() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(1, holder.Accepted());
    reader.interrupt();
    while (!state->done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(state->done);
    reader.join();
    EXPECT_TRUE(state->interrupted);
    EXPECT_FALSE(state->ended);
}

TEST(URLStreamTest, DeletingAPausedTransferAbandonsIt) {
    const std::string body = RandomBytes(5 * 1024 * 1024, 11);
    LocalHttpServer server(LocalHttpServer::Fixed(body));
    std::unique_ptr<URLStream> stream(CreateURLStream(LocalURL(server.Port()).c_str()));
    unsigned char buffer[1000];
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // Small reads leave the receive buffer full, so the transfer is held back.
    while (data.size() < 100000 && std::chrono::steady_clock::now() < deadline) {
        const long got = stream->read(buffer, sizeof buffer);
        ASSERT_GE(got, 0);
        data.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
    }
    EXPECT_EQ(body.substr(0, data.size()), data);
    stream.reset();
}

// --- Proxies ----------------------------------------------------------------------------

// Listeners a row may name. "http" serves directly, "proxy" and "proxy2" act as HTTP
// proxies, "socks", "socks2" and "raw" record what arrives and close.
class Listeners {
public:
    Listeners()
        : http_(LocalHttpServer::Fixed("direct body")),
          proxy_(LocalHttpServer::Fixed("via proxy")),
          proxy2_(LocalHttpServer::Fixed("via proxy2")),
          socks_([](int) {}),
          socks2_([](int) {}),
          raw_([](int) {}) {}

    const LocalTcpServer& Get(const std::string& name) const {
        if (name == "http") return http_.Tcp();
        if (name == "proxy") return proxy_.Tcp();
        if (name == "proxy2") return proxy2_.Tcp();
        if (name == "socks") return socks_;
        if (name == "socks2") return socks2_;
        return raw_;
    }
    const LocalHttpServer& Http(const std::string& name) const {
        return name == "http" ? http_ : name == "proxy" ? proxy_ : proxy2_;
    }

    // Replaces every {name} by that listener's port.
    std::string Expand(std::string text) const {
        for (const char* name : kNames) {
            const std::string key = std::string("{") + name + "}";
            for (size_t at; (at = text.find(key)) != std::string::npos;) {
                text.replace(at, key.size(), std::to_string(Get(name).Port()));
            }
        }
        return text;
    }

    static constexpr const char* kNames[] = {"http", "proxy", "proxy2", "socks", "socks2", "raw"};

private:
    LocalHttpServer http_;
    LocalHttpServer proxy_;
    LocalHttpServer proxy2_;
    LocalTcpServer socks_;
    LocalTcpServer socks2_;
    LocalTcpServer raw_;
};

std::string Socks4ConnectTo(int port) {
    const char request[] = {
        4, 1, static_cast<char>(port >> 8), static_cast<char>(port & 0xFF), 127, 0, 0, 1};
    return std::string(request, sizeof request);
}

TEST(URLStreamTest, HttpURLsUseTheHttpProxyAndAllOthersTheSocksProxy) {
    TempDir dir;
    const std::string file = dir.Write("local.crl", "file body");
    const std::string direct = "GET /x HTTP/1.1";
    const std::string proxied = "GET http://127.0.0.1:{http}/x HTTP/1.1";

    struct Row {
        const char* name;
        ScopedEnv::Values env;
        std::string url;
        std::string reached;  // the one listener connected to, "" for none
        std::string body;
    } rows[] = {
        {"http_proxy",
         {{"http_proxy", "127.0.0.1:{proxy}"}},
         "http://127.0.0.1:{http}/x",
         "proxy",
         "via proxy"},
        {"HTTP_PROXY",
         {{"HTTP_PROXY", "http://127.0.0.1:{proxy}/"}},
         "http://127.0.0.1:{http}/x",
         "proxy",
         "via proxy"},
        {"http_proxy before HTTP_PROXY",
         {{"http_proxy", "127.0.0.1:{proxy}"}, {"HTTP_PROXY", "127.0.0.1:{proxy2}"}},
         "http://127.0.0.1:{http}/x",
         "proxy",
         "via proxy"},
        {"any case of http",
         {{"http_proxy", "127.0.0.1:{proxy}"}},
         "HTTP://127.0.0.1:{http}/x",
         "proxy",
         "via proxy"},
        {"no_proxy plays no part",
         {{"http_proxy", "127.0.0.1:{proxy}"}, {"no_proxy", "*"}, {"NO_PROXY", "127.0.0.1"}},
         "http://127.0.0.1:{http}/x",
         "proxy",
         "via proxy"},
        {"no proxy", {}, "http://127.0.0.1:{http}/x", "http", "direct body"},
        {"http with only socks and https proxies",
         {{"socks_proxy", "127.0.0.1:{socks}"},
          {"all_proxy", "127.0.0.1:{socks}"},
          {"ALL_PROXY", "127.0.0.1:{socks}"},
          {"https_proxy", "127.0.0.1:{proxy}"}},
         "http://127.0.0.1:{http}/x",
         "http",
         "direct body"},
        {"https never through the http proxy",
         {{"http_proxy", "127.0.0.1:{proxy}"},
          {"https_proxy", "127.0.0.1:{proxy}"},
          {"HTTPS_PROXY", "127.0.0.1:{proxy}"}},
         "https://127.0.0.1:{raw}/x",
         "raw",
         ""},
        {"file never through a proxy",
         {{"http_proxy", "127.0.0.1:{proxy}"}, {"all_proxy", "127.0.0.1:{socks}"}},
         "file://" + file,
         "",
         "file body"},
        {"socks_proxy for https",
         {{"socks_proxy", "127.0.0.1:{socks}"}},
         "https://127.0.0.1:{raw}/x",
         "socks",
         ""},
        {"all_proxy for ftp",
         {{"all_proxy", "socks4://127.0.0.1:{socks}"}},
         "ftp://127.0.0.1:{raw}/x.crl",
         "socks",
         ""},
        {"ALL_PROXY for https",
         {{"ALL_PROXY", "http://127.0.0.1:{socks}/"}},
         "https://127.0.0.1:{raw}/x",
         "socks",
         ""},
        {"socks_proxy before all_proxy",
         {{"socks_proxy", "127.0.0.1:{socks}"}, {"all_proxy", "127.0.0.1:{socks2}"}},
         "https://127.0.0.1:{raw}/x",
         "socks",
         ""},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Listeners listeners;
        ScopedEnv::Values env;
        for (const auto& value : row.env) {
            env.emplace_back(value.first, listeners.Expand(value.second));
        }
        ScopedEnv scoped(env);

        const ReadResult result = ReadURL(listeners.Expand(row.url), 4096);

        EXPECT_EQ(-1, result.end);
        EXPECT_EQ(row.body, result.data);
        for (const char* name : Listeners::kNames) {
            EXPECT_EQ(name == row.reached ? 1 : 0, listeners.Get(name).Accepted()) << name;
        }
        if (row.reached == "http") {
            EXPECT_EQ(std::vector<std::string>{direct}, listeners.Http("http").RequestLines());
        } else if (row.reached == "proxy") {
            EXPECT_EQ(std::vector<std::string>{listeners.Expand(proxied)},
                      listeners.Http("proxy").RequestLines());
        } else if (row.reached == "socks") {
            const std::vector<std::string> openings = listeners.Get("socks").Openings();
            ASSERT_EQ(1U, openings.size());
            EXPECT_EQ(Socks4ConnectTo(listeners.Get("raw").Port()), openings[0].substr(0, 8));
        } else if (row.reached == "raw") {
            const std::vector<std::string> openings = listeners.Get("raw").Openings();
            ASSERT_EQ(1U, openings.size());
            EXPECT_EQ(std::string("\x16\x03", 2), openings[0].substr(0, 2)) << "TLS hello";
        }
    }
}

// The proxies found are logged under the system's own texts.
TEST(URLStreamTest, ProxiesFoundAreLogged) {
    TempDir home;
    ASSERT_TRUE(std::filesystem::create_directories(home.Path() + "/Library/Preferences/Quorvex"));
    Logger::SetHomeDirectory(home.Path());
    Logger::Release();

    struct Row {
        ScopedEnv::Values env;
        const char* url;
        const char* line;  // "" when no proxy line is expected
    } rows[] = {
        {{{"http_proxy", "proxy.test:8080"}},
         "http://example.test/",
         "HandleHTTPProxy: Found out Mac HTTP proxy: proxy.test:8080"},
        {{{"HTTP_PROXY", "http://proxy.test/"}},
         "Http://example.test/",
         "HandleHTTPProxy: Found out Mac HTTP proxy: proxy.test:0"},
        {{{"socks_proxy", "socks4://socks.test:1080"}},
         "https://example.test/",
         "HandleOtherProxy: Found out Mac SOCKS proxy: socks.test:1080"},
        {{{"all_proxy", "socks.test:1081"}},
         "file:///etc/hostname",
         "HandleOtherProxy: Found out Mac SOCKS proxy: socks.test:1081"},
        {{{"https_proxy", "proxy.test:8080"}, {"HTTPS_PROXY", "proxy.test:8080"}},
         "https://example.test/",
         ""},
        {{{"http_proxy", "proxy.test:8080"}}, "ftp://example.test/", ""},
        {{{"all_proxy", "socks.test:1080"}}, "http://example.test/", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        std::remove(Logger::Get()->LogPath().c_str());
        {
            ScopedEnv env(row.env);
            std::unique_ptr<URLStream> stream(CreateURLStream(row.url));
        }
        std::ifstream in(Logger::Get()->LogPath());
        const std::string log((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        if (*row.line == '\0') {
            EXPECT_EQ(std::string::npos, log.find("Found out")) << log;
        } else {
            EXPECT_NE(std::string::npos, log.find(std::string("] ") + row.line + "\n")) << log;
        }
    }
    Logger::SetHomeDirectory("");
    Logger::Release();
}

}  // namespace
