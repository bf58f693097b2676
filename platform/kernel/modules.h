// Module table queries shared inside the kernel.
#pragma once

#include <tess/kernel.h>

#include <string>

namespace tess {
std::string ResolveModulePath(const char* name);
// The string table the module exports, or nullptr.
const TessStringEntry* ModuleStrings(HINSTANCE h);
}  // namespace tess
