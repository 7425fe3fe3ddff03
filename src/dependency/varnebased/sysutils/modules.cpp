#include "varnebased/sysutils/modules.h"

#include "varnebased/sysutils/os_error.h"
#include "varnebased/sysutils/strings.h"

namespace VarneBased {

ModuleHandle load_library(std::string_view name) { return Os::LoadModule(name); }

void* get_proc_address(ModuleHandle module, const char* entryName) { return Os::FindSymbol(module, entryName); }

void free_library(ModuleHandle module) { Os::UnloadModule(module); }

std::string get_app_file_name() { return Os::ExecutablePath().value; }

bool get_module_file_name(std::string& fileName, ModuleHandle module) {
  return Boundary(false, [&] {
    const auto path = Os::ModulePath(reinterpret_cast<intptr_t>(module) == -1 ? nullptr : module);
    if (!path) Raise(errUnexpected, "GetEnvironmentVariable fail,error code is " + int_to_str(ErrorNumber(path.error)));
    fileName = path.value;
    return true;
  });
}

}  // namespace VarneBased
