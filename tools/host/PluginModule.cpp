/*
 * Loads the plug-in library and drives it in a browser's order. Load resolves the three required
 * entry points, checks the MIME description, asks for the name, and then runs NP_Initialize. That
 * call receives the host's table in browser_ and fills plugin_ with the plug-in's functions.
 * NewInstance uses plugin_ to create each instance and ask it for its scriptable object, and the
 * instance's NPP_t record stays in instances_ until DestroyInstances. initialized_ makes Shutdown
 * call NP_Shutdown only after NP_Initialize succeeded, and only once.
 */
#include "host/PluginModule.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <memory>
#include <sstream>

#include "host/BrowserTable.h"

namespace host {

namespace {

template <typename Fn>
Fn Symbol(void* module, const char* name) {
    // dlsym gives an untyped address, or null when the module has no such symbol; it is cast to
    // the entry point's function type.
    return reinterpret_cast<Fn>(dlsym(module, name));
}

// "type:suffixes:description;type:..." lists kMimeType.
bool DeclaresMimeType(const char* description) {
    // Each ';'-separated entry is compared up to its first ':'.
    // "application/quorvex11:q11:Q;text/x:y:z" matches on its first entry. A null description is
    // read as empty and matches nothing.
    std::istringstream entries(description ? description : "");
    std::string entry;
    while (std::getline(entries, entry, ';'))
        if (entry.substr(0, entry.find(':')) == PluginModule::kMimeType) return true;
    return false;
}

}  // namespace

std::string PluginModule::BesideExecutable() {
    // realpath resolves /proc/self/exe to the real executable file, so "/opt/q/bin/host" gives
    // "/opt/q/bin/npquorvex.so". If it fails, the bare file name is returned, and dlopen then
    // looks for it on the library search path.
    std::unique_ptr<char, decltype(&free)> self(realpath("/proc/self/exe", nullptr), &free);
    if (!self) return "npquorvex.so";
    const std::string path(self.get());
    return path.substr(0, path.rfind('/') + 1) + "npquorvex.so";
}

bool PluginModule::Load(const std::string& path, std::string& error) {
    // RTLD_NOW binds every symbol at load time, so unresolved symbols fail here rather than on a
    // later call. RTLD_LOCAL keeps the module's symbols out of the global namespace.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    const auto describe = Symbol<NP_GetMIMEDescriptionFn>(module, "NP_GetMIMEDescription");
    const auto initialize = Symbol<NP_InitializeFn>(module, "NP_Initialize");
    shutdown_ = Symbol<NP_ShutdownFn>(module, "NP_Shutdown");
    if (!describe || !initialize || !shutdown_) {
        error = path + " lacks the NP_GetMIMEDescription, NP_Initialize or NP_Shutdown entry";
        return false;
    }
    if (!DeclaresMimeType(describe())) {
        error = path + " does not handle " + kMimeType;
        return false;
    }
    // Browsers read the name while they scan plug-ins; a module need not answer.
    if (const auto value = Symbol<NP_GetValueFn>(module, "NP_GetValue")) {
        const char* name = nullptr;
        value(nullptr, NPPVpluginNameString, &name);
    }

    // The tables are members at a fixed address, since the class cannot be copied, so they stay in
    // place after Load returns. plugin_ is zeroed so that any entry the plug-in does not fill
    // stays null.
    browser_ = BrowserFuncs();
    plugin_ = NPPluginFuncs{};
    // The size tells NP_Initialize how large the table it fills is.
    plugin_.size = sizeof(NPPluginFuncs);
    const NPError started = initialize(&browser_, &plugin_);
    if (started != NPERR_NO_ERROR) {
        error = "NP_Initialize failed with error " + std::to_string(started);
        return false;
    }
    // This is set before the table is checked, so Shutdown still calls NP_Shutdown when the table
    // turns out to be incomplete.
    initialized_ = true;
    if (!plugin_.newp || !plugin_.destroy || !plugin_.getvalue) {
        error = "NP_Initialize left the plug-in table without NPP_New, NPP_Destroy or NPP_GetValue";
        return false;
    }
    return true;
}

NPObject* PluginModule::NewInstance(std::string& error) {
    if (!plugin_.newp) {
        error = "no plug-in is loaded";
        return nullptr;
    }
    // Each NPP_t lives on the heap, so its address stays fixed as instances_ grows. ndata points
    // back at this module. If NPP_New fails, the record is freed on return.
    auto npp = std::make_unique<NPP_t>();
    npp->pdata = nullptr;
    npp->ndata = this;
    // NPP_New takes non-const strings, hence the local arrays. The single attribute is
    // type=kMimeType, and there is no saved data.
    char mimeType[] = "application/quorvex11";
    char typeName[] = "type";
    char* names[] = {typeName};
    char* values[] = {mimeType};
    const NPError created = plugin_.newp(mimeType, npp.get(), NP_EMBED, 1, names, values, nullptr);
    if (created != NPERR_NO_ERROR) {
        error = "NPP_New failed with error " + std::to_string(created);
        return nullptr;
    }
    NPP instance = npp.get();
    instances_.push_back(std::move(npp));

    // NPP_SetWindow is optional in the table; when present it is called once, with a zero-filled
    // window.
    if (plugin_.setwindow) {
        NPWindow window{};
        window.type = NPWindowTypeDrawable;  // windowless: nothing to draw into
        plugin_.setwindow(instance, &window);
    }
    NPObject* scriptable = nullptr;
    const NPError got = plugin_.getvalue(instance, NPPVpluginScriptableNPObject, &scriptable);
    // The instance stays in instances_ even when this fails, so DestroyInstances still tears it
    // down.
    if (got != NPERR_NO_ERROR || !scriptable) {
        error = "the plug-in gave no scriptable object (error " + std::to_string(got) + ")";
        return nullptr;
    }
    return scriptable;
}

void PluginModule::DestroyInstances() {
    for (const auto& npp : instances_) {
        NPSavedData* saved = nullptr;
        // Instances are destroyed in creation order.
        plugin_.destroy(npp.get(), &saved);
        // Saved data belongs to the browser once handed over; there is no later page.
        if (saved) {
            MemFree(saved->buf);
            MemFree(saved);
        }
    }
    // Clearing the vector frees the NPP_t records after all plug-in calls have returned.
    instances_.clear();
}

void PluginModule::Shutdown() {
    if (!initialized_) return;
    initialized_ = false;
    // shutdown_ is non-null here, because Load sets initialized_ only after checking that entry.
    shutdown_();
}

}  // namespace host
