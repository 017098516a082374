#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// Deployment settings: the text file "settings" in the key store folder. One "key = value"
// a line; a key may repeat (lists such as allowed sites); empty lines and lines starting with
// "#" are comments. Unknown keys are kept as they are when the file is written back, so a
// deployment's own lines survive the plug-in's updates. A missing or unreadable file gives
// the defaults: every getter takes the value the code had before the setting existed.
//
// A Settings object is a snapshot read at construction; it is not shared between threads.
class Settings {
public:
    // Reads <key store folder>/settings (the folder of FileKeyStore::DefaultDirectory()).
    static Settings Load();
    // Reads the given file; a missing file gives an empty snapshot bound to that path.
    static Settings LoadFile(std::string path);

    const std::string& Path() const { return path_; }

    // The last value of `key`, or `fallback` when the key is absent.
    std::string Text(const std::string& key, const std::string& fallback) const;
    // Every value of `key` in file order.
    std::vector<std::string> All(const std::string& key) const;
    // The last value of `key` as a whole number within [min, max]; `fallback` when the key is
    // absent or its value is not such a number (a wrong value never widens a limit).
    int64_t Number(const std::string& key, int64_t fallback, int64_t min, int64_t max) const;

    // Adds a "key = value" line unless the same pair is already there.
    void Add(const std::string& key, const std::string& value);
    // Removes every line of `key` whose value equals `value`.
    void Remove(const std::string& key, const std::string& value);
    // Writes the snapshot back: to a new file beside it, readable by the user only, then
    // renamed over the old one, so a reader never sees half a file. False when that failed.
    bool Save() const;

private:
    explicit Settings(std::string path) : path_(std::move(path)) {}

    struct Line {
        std::string raw;  // the line as read (comments, blank lines, malformed lines)
        std::string key;  // empty for lines that are not "key = value"
        std::string value;
    };

    std::string path_;
    std::vector<Line> lines_;
};

}  // namespace Platform
