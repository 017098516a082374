#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace qtest {

// Clears every proxy variable libcurl or the system reads, sets the given variables, and
// restores the former environment when destroyed.
class ScopedEnv {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    explicit ScopedEnv(const Values& values) {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY",
              "socks_proxy", "SOCKS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            Save(name);
            unsetenv(name);
        }
        for (const auto& value : values) {
            Save(value.first);
            setenv(value.first.c_str(), value.second.c_str(), 1);
        }
    }

    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->set) {
                setenv(it->name.c_str(), it->value.c_str(), 1);
            } else {
                unsetenv(it->name.c_str());
            }
        }
    }

private:
    struct Saved {
        std::string name;
        bool set;
        std::string value;
    };

    void Save(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }

    std::vector<Saved> saved_;
};

}  // namespace qtest
