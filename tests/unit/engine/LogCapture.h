#pragma once

// The log of the engine calls made while a LogCapture lives, kept in a temporary home folder.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "../TempDir.h"
#include "support/Logger.h"

class LogCapture {
public:
    LogCapture() {
        std::filesystem::create_directories(home_ / "Library/Preferences/Quorvex");
        Logger::SetHomeDirectory(home_.path());
        Logger::Release();
    }
    ~LogCapture() {
        Logger::SetHomeDirectory("/nonexistent/quorvex-unit-tests");
        Logger::Release();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const {
        std::ifstream in(home_ / "Library/Preferences/Quorvex/QuorvexSafari.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The lines without their times ("[date time]"), to compare two runs.
    std::string Lines() const {
        std::string lines;
        std::istringstream in(Text());
        for (std::string line; std::getline(in, line);)
            lines += line.substr(line.find(']') + 1) + "\n";
        return lines;
    }

private:
    TempDir home_;
};
