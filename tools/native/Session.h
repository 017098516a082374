#pragma once

// One connection of the browser extension: one plug-in instance, driven through the same
// browser-side NPAPI code as quorvex-host. Each request names an operation of the plug-in
// object; its parameter object arrives as JSON, is rebuilt as the plug-in's own parameter
// object, and the result object is read back into JSON. Main thread only.

#include <nlohmann/json.hpp>
#include <string>

#include "host/PluginModule.h"
#include "native/PluginCalls.h"

namespace native {

// A request that cannot run: the result code and the message number of its reply.
struct RequestError {
    int code;
    int message;
};

// Result codes of the host's own refusals.
constexpr int kMalformed = -94;  // message 790
constexpr int kTooLarge = -95;   // message 791
constexpr int kRefused = -96;    // message 792

class Session {
public:
    // The module is loaded only when the connection is opened.
    explicit Session(std::string pluginPath);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs request `op` ("open" first, then "version", "sign", "verify", "encrypt",
    // "decrypt", "timestamp", "verifyTimestamp", "selectDefaultCert") and gives its result.
    // Throws RequestError for a request that is malformed, comes before "open", or that the
    // plug-in rejects; nlohmann::json's exceptions for fields of the wrong type.
    nlohmann::json Run(const std::string& op, const nlohmann::json& request);

private:
    nlohmann::json Open(const nlohmann::json& request);
    nlohmann::json Operation(const std::string& op, const nlohmann::json& request);
    nlohmann::json SelectDefaultCert(const nlohmann::json& request);

    std::string pluginPath_;
    host::PluginModule module_;
    bool loaded_ = false;
    ObjectRef plugin_;
};

}  // namespace native
