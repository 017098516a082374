/*
 * Builds two maps from the message file, one for numeric keys and one for text keys, by feeding
 * fixed-size blocks to an incremental line parser. BeginProcessing resets the line state and marks
 * the first line to be skipped. ProcessBlock gathers line bytes across block boundaries and hands
 * each finished line to ProcessLine, which splits it at the first '='. EndProcessing frees the
 * line buffer.
 */
#include "support/ResLoader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The key as a number, by sscanf "%d" rules (digits after a sign, rest ignored);
// a key that does not start with a number, or does not fit an int, stays a text key.
bool KeyAsNumber(const std::string& key, int& number) {
    const char* start = key.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = strtol(start, &end, 10);
    // "12abc" reads as 12, while "abc" or "99999999999" stays a text key.
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    number = static_cast<int>(value);
    return true;
}

}  // namespace

bool ResLoader::Load(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), &fclose);
    if (!file) return false;
    BeginProcessing();
    // The block size does not change the entries, because ProcessBlock carries a partial line over
    // to the next call.
    char block[513];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file.get())) > 0) ProcessBlock(block, got);
    EndProcessing();
    return true;
}

void ResLoader::Get(int key, std::string& value) const {
    const auto found = numberEntries_.find(key);
    value = found == numberEntries_.end() ? std::string() : found->second;
}

void ResLoader::Get(const std::string& key, std::string& value) const {
    const auto found = textEntries_.find(key);
    value = found == textEntries_.end() ? std::string() : found->second;
}

void ResLoader::BeginProcessing() {
    line_.clear();
    line_.reserve(kMaxLine);
    lineStarted_ = false;
    skip_ = true;  // the file's first line is always discarded
}

void ResLoader::ProcessBlock(const char* bytes, size_t length) {
    size_t pos = 0;
    while (pos < length) {
        if (!lineStarted_) {
            while (pos < length && (IsLineEnd(bytes[pos]) || IsBlank(bytes[pos]))) ++pos;
            if (pos == length) return;
            lineStarted_ = true;
            if (bytes[pos] == '#') {
                skip_ = true;
                ++pos;
            }
        }
        while (pos < length && !IsLineEnd(bytes[pos])) {
            // Bytes past kMaxLine are still consumed but dropped, so a long line is cut short
            // rather than split into two.
            if (!skip_ && line_.size() < kMaxLine) line_.push_back(bytes[pos]);
            ++pos;
        }
        if (pos == length) return;  // the line goes on in the next block

        // A skipped line (the first one or a '#' line) clears skip_ only at its line end, so the
        // line after it is parsed.
        if (skip_)
            skip_ = false;
        else
            ProcessLine();
        line_.clear();
        lineStarted_ = false;
        ++pos;
    }
}

void ResLoader::ProcessLine() {
    const size_t equals = line_.find('=');
    if (equals == std::string::npos) return;

    size_t keyEnd = equals;
    while (keyEnd > 0 && IsBlank(line_[keyEnd - 1])) --keyEnd;
    const std::string key = line_.substr(0, keyEnd);

    size_t valueStart = equals + 1;
    while (valueStart < line_.size() && IsBlank(line_[valueStart])) ++valueStart;
    // Only blanks right after '=' are trimmed; blanks at the end of the value stay.
    std::string value = line_.substr(valueStart);

    int number;
    if (KeyAsNumber(key, number))
        numberEntries_.emplace(number, std::move(value));
    else
        textEntries_.emplace(key, std::move(value));
}

void ResLoader::EndProcessing() {
    line_.clear();
    line_.shrink_to_fit();
    lineStarted_ = false;
    skip_ = false;
}
