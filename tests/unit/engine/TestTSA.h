/*
 * Runs the Python timestamp authority as a child process for the length of a scope. The
 * constructor builds the argument list with port 0 for each listener and spawns python3 with its
 * stdout on a pipe. It then reads the first line the script prints to learn the ports. The URL
 * helpers join those ports with a scripted answer name. The destructor sends SIGTERM and reaps the
 * child. Every constructor failure leaves pid_ at -1 or the ports empty, so callers check
 * Running() before using any URL.
 */
#pragma once

// The test timestamp authority (tools/tsa/tsa.py) as a child process on 127.0.0.1 with free
// ports, started by the constructor and stopped by the destructor. Needs python3, xmlsec1,
// openssl, $QUORVEX_SOURCE_DIR and $QUORVEX_TEST_PKI.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace qtest {

class TestTSA {
public:
    // `creationTime`: the XML dateTime every token states.
    explicit TestTSA(const std::string& creationTime) {
        // With QUORVEX_SOURCE_DIR unset, Env gives an empty string and the script path becomes
        // /tools/tsa/tsa.py.
        const std::string source = Env("QUORVEX_SOURCE_DIR");
        std::vector<std::string> args = {"python3",
                                         source + "/tools/tsa/tsa.py",
                                         "--pki",
                                         Env("QUORVEX_TEST_PKI"),
                                         "--http",
                                         "0",
                                         "--https",
                                         "0",
                                         "--https-untrusted",
                                         "0",
                                         "--time",
                                         creationTime};
        // argv points into the strings of args, so args must stay unchanged until the spawn
        // returns; the list ends with the null pointer that exec-style calls require.
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        // Without a pipe no child is started and pid_ stays -1, so Running() is false.
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout becomes the write end, and the child closes its copy of the read end.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // posix_spawnp looks python3 up in PATH and passes this process's environment, which is
        // how the QUORVEX_ variables reach the script.
        const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write end at once, so the read loop below sees end of file if the
        // child exits without printing a line, instead of blocking.
        close(out[1]);
        if (spawned != 0) {
            // Reset so that the destructor sends no signal and Running() reports false.
            pid_ = -1;
            close(out[0]);
            return;
        }
        // One JSON line with the ports once every listener is up.
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        http_ = Port(line, "http");
        https_ = Port(line, "https");
        // Each key is matched with its closing quote, so "https" does not match inside
        // "https_untrusted".
        untrusted_ = Port(line, "https_untrusted");
    }
    ~TestTSA() {
        if (pid_ > 0) {
            // The blocking waitpid reaps the child before the object is gone.
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    // Not copyable, since two objects would both signal and wait on the same child.
    TestTSA(const TestTSA&) = delete;
    TestTSA& operator=(const TestTSA&) = delete;

    // Only the http port is checked; the two https ports may still be empty.
    bool Running() const { return pid_ > 0 && !http_.empty(); }
    std::string Http(const std::string& answer) const { return Url("http", http_, answer); }
    std::string Https(const std::string& answer) const { return Url("https", https_, answer); }
    std::string Untrusted(const std::string& answer) const {
        return Url("https", untrusted_, answer);
    }

private:
    static std::string Env(const char* name) {
        const char* value = std::getenv(name);
        return value ? value : "";
    }
    static std::string Port(const std::string& line, const std::string& name) {
        std::smatch match;
        // Captures the digits after the quoted key, a colon and one space; for example, name http
        // on {"http": 5123} gives "5123".
        const std::regex pattern("\"" + name + "\": ([0-9]+)");
        return std::regex_search(line, match, pattern) ? match[1].str() : std::string();
    }
    static std::string Url(const char* scheme, const std::string& port, const std::string& answer) {
        return std::string(scheme) + "://127.0.0.1:" + port + "/" + answer;
    }

    // Stays -1 until a spawn succeeds; only positive values count as a live child.
    pid_t pid_ = -1;
    std::string http_;
    std::string https_;
    std::string untrusted_;
};

}  // namespace qtest
