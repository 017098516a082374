// quorvex-host: runs a page script against the plug-in module, as a browser page would.

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/BrowserTable.h"
#include "host/PageWindow.h"
#include "host/PluginModule.h"
#include "host/ScriptRunner.h"
#include "host/VariantBridge.h"

namespace {

const char kUsage[] =
    "usage: quorvex-host [--plugin PATH] [--origin URL] [--check-refs] SCRIPT.js [ARG...]\n"
    "  --plugin PATH  the plug-in module (default: npquorvex.so beside quorvex-host)\n"
    "  --origin URL   the page's address the plug-in sees (default: the script's file:// URL)\n"
    "  --check-refs   after the script, its instances and NP_Shutdown, list every NPObject\n"
    "                 still referenced and fail (status 3) when there is one\n";

// Exit statuses besides the script's own.
constexpr int kUsageError = 2;
constexpr int kLeaked = 3;

// The script's own address, as a browser shows a page opened from a file.
std::string FileURL(const std::string& script) {
    // realpath allocates the result, which is freed by the unique_ptr. For a path it cannot
    // resolve, such as a missing file, the URL uses the path exactly as given.
    std::unique_ptr<char, decltype(&free)> path(realpath(script.c_str(), nullptr), &free);
    return std::string("file://") + (path ? path.get() : script.c_str());
}

// Lists what is still referenced and any misuse; true when there was something.
bool ReportReferences() {
    std::vector<host::LiveObject> live = host::LiveObjects();
    // Ordered by serial instead of the order LiveObjects returns.
    std::sort(live.begin(), live.end(),
              [](const auto& a, const auto& b) { return a.serial < b.serial; });
    for (const auto& object : live) {
        char kind[64];
        // A host object standing for a script value is named as such; any other object is named by
        // its class pointer.
        if (host::IsScriptObject(object.object))
            snprintf(kind, sizeof(kind), "a script value");
        else
            snprintf(kind, sizeof(kind), "class %p", static_cast<void*>(object.aClass));
        fprintf(stderr, "quorvex-host: leaked NPObject %p (%s, #%llu) with %u reference%s\n",
                static_cast<void*>(object.object), kind,
                static_cast<unsigned long long>(object.serial), object.references,
                object.references == 1 ? "" : "s");
    }
    for (const auto& fault : host::Faults()) fprintf(stderr, "quorvex-host: %s\n", fault.c_str());
    // Faults alone also count as something to report, even when no object leaked.
    return !live.empty() || !host::Faults().empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::string plugin;
    std::string origin;
    bool checkRefs = false;
    int i = 1;
    // Options are read only before the script. An unknown option, or --plugin or --origin without
    // a value, is a usage error.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (!strcmp(argv[i], "--plugin") && i + 1 < argc) {
            plugin = argv[++i];
        } else if (!strcmp(argv[i], "--origin") && i + 1 < argc) {
            origin = argv[++i];
        } else if (!strcmp(argv[i], "--check-refs")) {
            checkRefs = true;
        } else if (!strcmp(argv[i], "--help")) {
            fputs(kUsage, stdout);
            return 0;
        } else {
            fputs(kUsage, stderr);
            return kUsageError;
        }
    }
    if (i >= argc) {
        fputs(kUsage, stderr);
        return kUsageError;
    }
    const std::string script = argv[i++];
    // Everything after the script is passed to it untouched, even words that start with a dash.
    const std::vector<std::string> args(argv + i, argv + argc);
    if (plugin.empty()) plugin = host::PluginModule::BesideExecutable();
    // Set before the module is loaded or any instance created.
    host::SetPageAddress(origin.empty() ? FileURL(script) : origin);

    host::PluginModule module;
    std::string error;
    if (!module.Load(plugin, error)) {
        fprintf(stderr, "quorvex-host: %s\n", error.c_str());
        module.Shutdown();
        return kUsageError;
    }

    int status = 0;
    {
        host::ScriptRunner runner(module, args);
        status = runner.Run(script);
        runner.Close();
    }
    module.DestroyInstances();
    module.Shutdown();

    if (checkRefs) {
        // A leak only replaces a zero status; the script's own failure status is kept.
        if (ReportReferences() && status == 0) status = kLeaked;
    } else {
        // Without --check-refs, faults are still printed but leave the status alone.
        for (const auto& fault : host::Faults())
            fprintf(stderr, "quorvex-host: %s\n", fault.c_str());
    }
    // Identifiers are released last, after the report has run.
    host::ReleaseIdentifiers();
    return status;
}
