#include "platform/ModulePath.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <memory>

namespace Platform {

std::string ModuleDirectory() {
    Dl_info info{};
    link_map* module = nullptr;
    void* self = reinterpret_cast<void*>(&ModuleDirectory);
    if (!dladdr1(self, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP)) return {};
    // The main executable has no name in its link map; the kernel knows its path.
    const char* name = module && module->l_name && module->l_name[0] ? module->l_name
                                                                       : "/proc/self/exe";
    std::unique_ptr<char, decltype(&free)> resolved(realpath(name, nullptr), &free);
    if (!resolved) return {};
    const std::string path(resolved.get());
    return path.substr(0, path.rfind('/'));
}

}  // namespace Platform
