// The executable, and the shared objects that are loaded into it.
#pragma once

#include <string>
#include <string_view>

#include "os/error.h"

namespace Os {

using ModuleHandle = void*;

Result<std::string> ExecutablePath();

// The executable's path for null.
Result<std::string> ModulePath(ModuleHandle module);

// Loads the shared object at an absolute path, keeping its symbols to itself. Null on failure.
ModuleHandle LoadModuleFile(std::string_view path);

// Loads "X.dll" as libX.so: from the executable's folder, or else from the folder of the module that holds this code.
// The current directory is never searched. Null on failure.
ModuleHandle LoadModule(std::string_view name);

// Null when the module is null or has no such symbol.
void* FindSymbol(ModuleHandle module, const char* name);

// Does nothing for null.
void UnloadModule(ModuleHandle module);

}  // namespace Os
