#include "platform/keystore/Pkcs11Module.h"

#include <openssl/err.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <utility>

#include "support/Logger.h"

namespace Platform {

namespace {

struct LoadedModule {
    std::string initArgs;
    std::shared_ptr<Pkcs11Module> module;
};

// Modules by real path. Never torn down: at exit a module's own static objects may be gone
// before ours, and finalising it then crashes (SoftHSM2 does); the system unloads it.
std::map<std::string, LoadedModule>& Registry() {
    static auto* registry = new std::map<std::string, LoadedModule>;
    return *registry;
}

std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

// The real path of a module file; a bare name stays as it is (the dynamic linker finds it).
}  // namespace

std::string Pkcs11Module::Key(const std::string& path) {
    char resolved[PATH_MAX];
    if (path.find('/') != std::string::npos && realpath(path.c_str(), resolved)) return resolved;
    return path;
}

Pkcs11Module::Pkcs11Module(std::string path, PKCS11_CTX* context)
    : path_(std::move(path)), context_(context) {}

Pkcs11Module::~Pkcs11Module() {
    if (slots_) PKCS11_release_all_slots(context_, slots_, slotCount_);
    PKCS11_CTX_unload(context_);
    PKCS11_CTX_free(context_);
}

std::shared_ptr<Pkcs11Module> Pkcs11Module::Load(const std::string& path,
                                                 const std::string& initArgs) {
    const std::string key = Key(path);
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto found = Registry().find(key);
    if (found != Registry().end()) {
        if (found->second.initArgs == initArgs) return found->second.module;
        QLOG("Load", "The module %s runs already with another configuration", path.c_str());
        return nullptr;
    }
    PKCS11_CTX* context = PKCS11_CTX_new();
    if (!context) return nullptr;
    if (!initArgs.empty()) PKCS11_CTX_init_args(context, initArgs.c_str());
    ERR_set_mark();
    const bool loaded = PKCS11_CTX_load(context, key.c_str()) == 0;
    ERR_pop_to_mark();
    if (!loaded) {
        QLOG("Load", "The PKCS#11 module %s does not load", path.c_str());
        PKCS11_CTX_free(context);
        return nullptr;
    }
    std::shared_ptr<Pkcs11Module> module(new Pkcs11Module(path, context));
    Registry().emplace(key, LoadedModule{initArgs, module});
    return module;
}

bool Pkcs11Module::Visit(const std::function<void(PKCS11_SLOT& slot)>& visit) {
    std::lock_guard<std::mutex> guard(lock_);
    // A fresh list each time: libp11's list update keeps stale token objects.
    if (slots_) PKCS11_release_all_slots(context_, slots_, slotCount_);
    slots_ = nullptr;
    slotCount_ = 0;
    ERR_set_mark();
    const bool listed = PKCS11_enumerate_slots(context_, &slots_, &slotCount_) == 0;
    ERR_pop_to_mark();
    if (!listed) {
        QLOG("Visit", "The slots of %s cannot be listed", path_.c_str());
        return false;
    }
    for (unsigned int i = 0; i < slotCount_; ++i) {
        if (slots_[i].token && slots_[i].token->initialized) visit(slots_[i]);
    }
    return true;
}

}  // namespace Platform
