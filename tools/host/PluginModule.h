#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/npapi/NPFunctions.h"

namespace host {

// The plug-in module as a Linux browser drives it: dlopen, the MIME description and name,
// NP_Initialize with both tables, NPP_New/NPP_SetWindow per embedded element,
// NPP_GetValue for the scriptable object, NPP_Destroy, NP_Shutdown. The module stays
// loaded until the process ends. Main thread only.
class PluginModule {
public:
    // The MIME type the host embeds.
    static constexpr char kMimeType[] = "application/quorvex11";

    // npquorvex.so beside the running executable, where both hosts look for it by default.
    static std::string BesideExecutable();

    PluginModule() = default;
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Loads and initialises the module at `path`; false with `error` set when it cannot be
    // loaded, does not handle kMimeType or refuses to start.
    bool Load(const std::string& path, std::string& error);

    // A new instance for kMimeType, and its scriptable object: a reference the caller
    // owns. Null with `error` set on failure.
    NPObject* NewInstance(std::string& error);

    // NPP_Destroy for every instance, oldest first.
    void DestroyInstances();
    // NP_Shutdown, once, after DestroyInstances.
    void Shutdown();

private:
    NPNetscapeFuncs browser_{};
    NPPluginFuncs plugin_{};
    NP_ShutdownFn shutdown_ = nullptr;
    bool initialized_ = false;
    std::vector<std::unique_ptr<NPP_t>> instances_;
};

}  // namespace host
