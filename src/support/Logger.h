#pragma once

#include <cstdarg>
#include <string>

// Process-wide trace of what the plug-in does, one text file in the user's preferences
// folder: ~/Library/Preferences/Quorvex/QuorvexSafari.log (home from the user database).
//
// Every function that logs names itself first:
//     Logger::Get()->SetFunc("signX");
//     Logger::Get()->Log("Signing %d files", count);
// or, the same in one step, QLOG("signX", "Signing %d files", count).
//
// Rule for every caller: never log a secret (a password, an HMAC key, a private key or
// any part of one). Log that a secret was given, never its value.
//
// Logging is switched off for the process's lifetime when the switch file "do_not_log"
// exists next to the log at construction. Nothing here ever creates a folder; every line
// is one open-append-close, so there is no lock; the function name is kept per thread (the
// CRL worker thread logs too). All failures are silent.
class Logger {
public:
    using Writer = int (*)(const char* format, va_list args);

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Creates the singleton when there is none.
    static void Init();
    // The singleton, created first when there is none (also after Release).
    static Logger* Get();
    // Destroys the singleton; the next Get creates a fresh one (and re-checks the size).
    static void Release();

    // The home directory loggers created from now on use instead of the user database's
    // (hosts and tests that keep their log elsewhere). Empty restores the default.
    static void SetHomeDirectory(const std::string& home);

    // Sets the function name printed in every line of the calling thread; null clears it.
    void SetFunc(const char* name);
    // Writes one line: "[dd.mm.yyyy hh:mm:ss] func: " then the expanded format and a line
    // break. Returns the characters the expansion wrote, or 0. A format holding "%@"
    // writes the prefix only (no message, no line break).
    int Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const std::string& LogPath() const { return logPath_; }

    // The two writers, chosen once at construction.
    static int DO_LOG(const char* format, va_list args);
    static int DO_NOTLOG(const char* format, va_list args);

private:
    Logger();
    void ShrinkLargeLog();

    static Logger* _instance;

    Writer writer_;
    std::string logPath_;
};

#define QLOG(func, ...)                \
    do {                               \
        Logger* qlog_ = Logger::Get(); \
        qlog_->SetFunc(func);          \
        qlog_->Log(__VA_ARGS__);       \
    } while (0)
