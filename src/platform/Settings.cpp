/*
 * Keeps the settings file as its list of raw lines, each with the key and value parsed from 'key =
 * value', so Save writes comments, blank lines and unknown entries back unchanged. Add and Remove
 * edit the list in memory; Save replaces the file through a temporary copy.
 */
#include "platform/Settings.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/keystore/FileKeyStore.h"

namespace Platform {
namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

Settings Settings::Load() {
    const std::string folder = FileKeyStore::DefaultDirectory();
    return LoadFile(folder.empty() ? std::string() : folder + "/settings");
}

Settings Settings::LoadFile(std::string path) {
    Settings settings(std::move(path));
    // With no key store folder there is no file: the settings stay empty and Save fails.
    if (settings.path_.empty()) return settings;
    std::ifstream in(settings.path_, std::ios::binary);
    std::string raw;
    while (std::getline(in, raw)) {
        Line line{raw, {}, {}};
        const std::string text = Trim(raw);
        const auto equals = text.find('=');
        // Comment lines and lines without '=' keep an empty key, and lookups ignore an empty key,
        // so such lines never match.
        if (!text.empty() && text[0] != '#' && equals != std::string::npos) {
            line.key = Trim(text.substr(0, equals));
            line.value = Trim(text.substr(equals + 1));
        }
        settings.lines_.push_back(std::move(line));
    }
    return settings;
}

std::string Settings::Text(const std::string& key, const std::string& fallback) const {
    // Searched from the end, so the last line wins: 'net-timeout = 60' followed by 'net-timeout =
    // 90' gives 90.
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (!key.empty() && it->key == key) return it->value;
    return fallback;
}

std::vector<std::string> Settings::All(const std::string& key) const {
    std::vector<std::string> values;
    for (const Line& line : lines_)
        if (!key.empty() && line.key == key) values.push_back(line.value);
    return values;
}

int64_t Settings::Number(const std::string& key, int64_t fallback, int64_t min, int64_t max) const {
    const std::string text = Text(key, std::string());
    if (text.empty()) return fallback;
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 10);
    // Any parse error or out-of-range value returns the fallback: with a minimum of 1, '0' or
    // '12x' gives the fallback.
    if (errno != 0 || *end != '\0' || value < min || value > max) return fallback;
    return value;
}

void Settings::Add(const std::string& key, const std::string& value) {
    for (const Line& line : lines_)
        if (line.key == key && line.value == value) return;
    lines_.push_back(Line{key + " = " + value, key, value});
}

void Settings::Remove(const std::string& key, const std::string& value) {
    std::vector<Line> kept;
    for (Line& line : lines_)
        if (!(line.key == key && line.value == value)) kept.push_back(std::move(line));
    lines_ = std::move(kept);
}

bool Settings::Save() const {
    if (path_.empty()) return false;
    const std::string temporary = path_ + ".new";
    // Writes a sibling '.new' file with owner-only permissions and without following a link placed
    // there.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    std::string text;
    for (const Line& line : lines_) text += line.raw + "\n";
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool complete = written == text.size() && fsync(fd) == 0;
    // The rename happens only after every byte was written and synced, so a failed save leaves the
    // old file whole and deletes the temporary one.
    if (close(fd) != 0 || !complete || rename(temporary.c_str(), path_.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace Platform
