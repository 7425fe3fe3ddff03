#include "os/module.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>

#include "os/path.h"
#include "os/posix.h"

namespace Os {
namespace {

// The loader knows a module by the path it was given, and the executable by none.
Result<std::string> PathOf(const link_map& module) {
  return *module.l_name ? AbsolutePath(module.l_name) : ExecutablePath();
}

Result<std::string> FindOwnPath() {
  Dl_info info{};
  void* module = nullptr;
  if (!dladdr1(reinterpret_cast<void*>(&FindOwnPath), &info, &module, RTLD_DL_LINKMAP)) return Error::ModuleNotFound;
  return PathOf(*static_cast<const link_map*>(module));
}

// Found while the module loads: the host may have named it relative to a directory that it then leaves.
const Result<std::string>& OwnPath() {
  static const Result<std::string> path = FindOwnPath();
  return path;
}
[[maybe_unused]] const bool kOwnPathKnown = static_cast<bool>(OwnPath());

std::string SharedObjectName(std::string_view name) {
  constexpr std::string_view kExtension = ".dll";
  if (!name.ends_with(kExtension)) return NativePath(name);
  name.remove_suffix(kExtension.size());
  return NativePath(FolderPart(name)) + "lib" + std::string(NamePart(name)) + ".so";
}

ModuleHandle LoadBeside(const Result<std::string>& neighbour, const std::string& name) {
  return neighbour ? LoadModuleFile(std::string(FolderPart(neighbour.value)) + name) : nullptr;
}

}  // namespace

Result<std::string> ExecutablePath() {
  std::error_code error;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return ErrorFromErrno(error.value());
  return path;
}

Result<std::string> ModulePath(ModuleHandle module) {
  if (!module) return ExecutablePath();
  const link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) return Error::ModuleNotFound;
  return PathOf(*map);
}

ModuleHandle LoadModuleFile(std::string_view path) {
  const auto native = SystemPath(path);
  if (!native || !native.value.starts_with('/')) return nullptr;
  return dlopen(native.value.c_str(), RTLD_NOW | RTLD_LOCAL);
}

ModuleHandle LoadModule(std::string_view name) {
  const std::string file = SharedObjectName(name);
  if (file.starts_with('/')) return LoadModuleFile(file);
  ModuleHandle module = LoadBeside(ExecutablePath(), file);
  return module ? module : LoadBeside(OwnPath(), file);
}

void* FindSymbol(ModuleHandle module, const char* name) { return module && name ? dlsym(module, name) : nullptr; }

void UnloadModule(ModuleHandle module) {
  if (module) dlclose(module);
}

}  // namespace Os
