/*
 * Builds the PKCS#11 module list for the token source from two inputs: the paths in the key-store
 * folder's list file, then p11-kit's registered modules, with duplicates dropped by
 * Pkcs11Module::Key. p11-kit's answer is kept in a function-local static. The list file is read
 * again each time the TokenSource calls its callback.
 */
#include "platform/keystore/Pkcs11Source.h"

#include <p11-kit/p11-kit.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include "platform/keystore/Pkcs11Module.h"
#include "support/Logger.h"

namespace Platform {

namespace {

const char kModulesFile[] = "pkcs11-modules";

// p11-kit returns option values and file names in malloc'd memory, so they are released with free.
struct FreeWithFree {
    void operator()(char* p) const { free(p); }
};
using MallocText = std::unique_ptr<char, FreeWithFree>;

struct ModulesRelease {
    void operator()(CK_FUNCTION_LIST** modules) const { p11_kit_modules_release(modules); }
};

// The files of p11-kit's registered modules that may hold identities. Asked once: p11-kit
// loads every module to answer, and its configuration changes with installed packages.
const std::vector<std::string>& RegisteredModules() {
    static std::vector<std::string> paths;
    static std::once_flag once;
    std::call_once(once, [] {
        std::unique_ptr<CK_FUNCTION_LIST*, ModulesRelease> modules(
            p11_kit_modules_load(nullptr, P11_KIT_MODULE_UNMANAGED));
        // A failed load leaves the list empty for the rest of the process, because call_once does
        // not run the lambda again after it returns normally.
        if (!modules) return;
        for (CK_FUNCTION_LIST** module = modules.get(); *module; ++module) {
            const MallocText trustPolicy(p11_kit_config_option(*module, "trust-policy"));
            if (trustPolicy && std::string(trustPolicy.get()) == "yes") continue;
            const MallocText file(p11_kit_module_get_filename(*module));
            if (file) paths.emplace_back(file.get());
        }
    });
    return paths;
}

}  // namespace

std::vector<TokenModule> Pkcs11Modules(const std::string& keyStoreDirectory) {
    std::vector<std::string> paths;
    if (!keyStoreDirectory.empty()) paths = ReadListFile(keyStoreDirectory + "/" + kModulesFile);
    const std::vector<std::string>& registered = RegisteredModules();
    paths.insert(paths.end(), registered.begin(), registered.end());
    std::vector<TokenModule> modules;
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        // The first path with a given key wins, so a module named in the list file keeps its place
        // and its later p11-kit entry is dropped; a link and its target listed together give one
        // entry, the first one.
        if (!seen.insert(Pkcs11Module::Key(path)).second) continue;
        TokenModule module;
        module.path = path;
        modules.push_back(module);
    }
    return modules;
}

std::unique_ptr<KeySource> CreatePkcs11Source(const std::string& keyStoreDirectory) {
    return std::make_unique<TokenSource>(
        "pkcs11", [keyStoreDirectory] { return Pkcs11Modules(keyStoreDirectory); });
}

}  // namespace Platform
