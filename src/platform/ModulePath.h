#pragma once

#include <string>

namespace Platform {

// The folder of the loaded module (shared object or executable) that holds this code,
// found with dladdr; resources that ship with the plug-in lie there. Empty when unknown.
std::string ModuleDirectory();

}  // namespace Platform
