#pragma once

#include <cstddef>
#include <map>
#include <string>

// Reader of the message file: "KEY=VALUE" lines, the first line of the file discarded,
// "#" lines as comments. Keys that read as decimal integers go into the numbered map,
// the rest into the text map; the first entry of a key wins.
//
// The parser is incremental: BeginProcessing, then ProcessBlock with blocks of any size
// (the entries do not depend on how the bytes are split), then EndProcessing. A last line
// without a line end is not taken. Not thread-safe; one loader per file.
class ResLoader {
public:
    ResLoader() = default;
    ResLoader(const ResLoader&) = delete;
    ResLoader& operator=(const ResLoader&) = delete;

    // Reads the file at path; false only when it cannot be opened.
    bool Load(const std::string& path);

    // The value of a numbered / text entry, or the empty text.
    void Get(int key, std::string& value) const;
    void Get(const std::string& key, std::string& value) const;

    void BeginProcessing();
    void ProcessBlock(const char* bytes, size_t length);
    void ProcessLine();
    void EndProcessing();

    // Longest line kept; the rest of a longer line is dropped.
    static const size_t kMaxLine = 4095;

private:
    std::string line_;
    bool lineStarted_ = false;  // leading blanks and line ends of this line are behind us
    bool skip_ = false;         // the rest of the current line is discarded
    std::map<std::string, std::string> textEntries_;
    std::map<int, std::string> numberEntries_;
};
