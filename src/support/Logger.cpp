#include "support/Logger.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

const char kLogFolder[] = "/Library/Preferences/Quorvex/";
const char kLogName[] = "QuorvexSafari.log";
const char kSwitchName[] = "do_not_log";
const char kRotatedSuffix[] = ".old";

// A log that reached this size is cut to its last kKeptTail bytes at start-up.
const long kRotateSize = 100000;
const long kKeptTail = 20000;

std::string& HomeOverride() {
    static std::string home;
    return home;
}

std::string HomeDirectory() {
    if (!HomeOverride().empty()) return HomeOverride();
    // The user database, not $HOME: the browser may run with a changed environment.
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

Logger* Logger::_instance = nullptr;

Logger::Logger() : writer_(&Logger::DO_LOG) {
    const std::string folder = HomeDirectory() + kLogFolder;
    logPath_ = folder + kLogName;
    if (FileExists(folder + kSwitchName)) {
        writer_ = &Logger::DO_NOTLOG;
        return;
    }
    ShrinkLargeLog();
}

void Logger::ShrinkLargeLog() {
    long size = 0;
    {
        File log(fopen(logPath_.c_str(), "rb"));
        if (!log || fseek(log.get(), 0, SEEK_END) != 0) return;
        size = ftell(log.get());
    }
    if (size < kRotateSize) return;

    const std::string rotated = logPath_ + kRotatedSuffix;
    remove(rotated.c_str());
    if (rename(logPath_.c_str(), rotated.c_str()) != 0) return;

    std::vector<char> tail(kKeptTail);
    size_t got = 0;
    {
        File old(fopen(rotated.c_str(), "rb"));
        if (old && fseek(old.get(), size - kKeptTail, SEEK_SET) == 0)
            got = fread(tail.data(), 1, tail.size(), old.get());
    }
    if (got == 0) {
        rename(rotated.c_str(), logPath_.c_str());
        return;
    }

    bool written = false;
    {
        File fresh(fopen(logPath_.c_str(), "wb"));
        if (fresh) written = fwrite(tail.data(), 1, got, fresh.get()) == got;
        if (fresh && fclose(fresh.release()) != 0) written = false;
    }
    if (written)
        remove(rotated.c_str());
    else
        rename(rotated.c_str(), logPath_.c_str());
}

void Logger::Init() {
    if (!_instance) _instance = new Logger();
}

Logger* Logger::Get() {
    Init();
    return _instance;
}

void Logger::Release() {
    delete _instance;
    _instance = nullptr;
}

void Logger::SetHomeDirectory(const std::string& home) { HomeOverride() = home; }

namespace {

// Each thread names its own function: the CRL worker logs while the browser's thread does,
// and one shared text written by both would be a data race. A plain array, so that it
// still works in destructors of static objects that log after the thread's objects are gone.
thread_local char currentFunction[128];

}  // namespace

void Logger::SetFunc(const char* name) {
    snprintf(currentFunction, sizeof currentFunction, "%s", name ? name : "");
}

int Logger::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = writer_(format, args);
    va_end(args);
    return written;
}

int Logger::DO_LOG(const char* format, va_list args) {
    if (!_instance || !format) return 0;
    File log(fopen(_instance->logPath_.c_str(), "a+"));
    if (!log) return 0;

    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    fprintf(log.get(), "[%02d.%02d.%04d %02d:%02d:%02d] %s: ", local.tm_mday, local.tm_mon + 1,
            local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, currentFunction);

    // A "%@" message cannot be expanded by printf rules: only its prefix is written.
    if (strstr(format, "%@")) return 0;

    const int written = vfprintf(log.get(), format, args);
    fputc('\n', log.get());
    return written < 0 ? 0 : written;
}

int Logger::DO_NOTLOG(const char*, va_list) { return 0; }
