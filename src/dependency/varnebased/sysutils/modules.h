// Libraries that are loaded at run time, and the path of the host.
#pragma once

#include <string>
#include <string_view>

#include "os/module.h"
#include "varnebased/res_keeper.h"

namespace VarneBased {

using Os::ModuleHandle;

// These four leave the error record alone: null or an empty text is the whole report.

// Loads "X.dll" as libX.so from beside the executable, or else from beside this module.
ModuleHandle load_library(std::string_view name);
void* get_proc_address(ModuleHandle module, const char* entryName);
void free_library(ModuleHandle module);
// The host's executable, not this module.
std::string get_app_file_name();

// A boundary. Null, or a handle with all bits set, stands for the executable.
bool get_module_file_name(std::string& fileName, ModuleHandle module);

struct CLibraryPolicy : CPointerPolicy {
  static void Free(ModuleHandle module) { free_library(module); }
};
using CLibraryKeeper = CHandleKeeper<ModuleHandle, CLibraryPolicy>;

}  // namespace VarneBased
