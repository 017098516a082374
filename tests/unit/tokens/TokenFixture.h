#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/keystore/KeySource.h"

namespace qtest {

using Platform::Bytes;

inline std::string PkiDir() {
    const char* dir = std::getenv("QUORVEX_TEST_PKI");
    return dir ? dir : "";
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes Pki(const std::string& name) { return ReadBytes(PkiDir() + "/" + name); }

// The tokens and NSS databases of scripts/tokens, made once per test process (a PKCS#11
// module reads its configuration once per process): SOFTHSM2_CONF names them before any
// module is loaded. Token folder: Tokens().path() + "/tokens".
class TokenEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* source = std::getenv("QUORVEX_SOURCE_DIR");
        ASSERT_TRUE(source && !PkiDir().empty()) << "run through ctest";
        const std::string command =
            std::string(source) + "/scripts/tokens " + dir_.path() + "/fixture " + PkiDir();
        ASSERT_EQ(0, std::system(command.c_str())) << command;
        setenv("SOFTHSM2_CONF", (Path() + "/softhsm2.conf").c_str(), 1);
    }
    std::string Path() const { return dir_.path() + "/fixture"; }
    std::string Module() const {
        std::ifstream in(Path() + "/module");
        std::string line;
        std::getline(in, line);
        return line;
    }

private:
    TempDir dir_;
};

TokenEnvironment& Tokens();

// A key prompt that answers from a list, one entry per question (then cancels), and records
// what it was asked.
class ScriptedPrompt : public Platform::KeySecretPrompt {
public:
    explicit ScriptedPrompt(std::vector<std::string> answers) : answers_(std::move(answers)) {}

    bool Ask(const Platform::KeyLocation& location, const std::string& label, int attempt,
             Platform::SecretText& secret) override {
        asked.push_back(location.label + "|" + label + "|" + std::to_string(attempt));
        if (next_ >= answers_.size()) return false;
        const std::string& answer = answers_[next_++];
        secret.Assign(answer.data(), answer.size());
        return true;
    }
    void Forget(const Platform::KeyLocation& location, const std::string& label) override {
        forgotten.push_back(location.label + "|" + label);
    }

    std::vector<std::string> asked;
    std::vector<std::string> forgotten;

private:
    std::vector<std::string> answers_;
    size_t next_ = 0;
};

}  // namespace qtest
