/*
 * Tests where modules are looked for by name and what loading and unloading leaves behind. Copies
 * of a small probe library are planted under various names in a temporary folder. The probe's
 * exported function calls LoadModule from inside the copy, so the search starts from that copy's
 * place and not from the test's.
 */
#include "os/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;

class Modules : public testing::Test {
 protected:
  // A copy of the probe under a name relative to the temporary folder.
  std::string Plant(const std::string& name) const {
    fs::create_directories(fs::path(folder / name).parent_path());
    fs::copy_file(besideExecutable, folder / name);
    // Free of links and relative parts, so it can be compared with the path that the loader
    // reports.
    return fs::canonical(folder / name);
  }

  // Runs before the temporary folder is removed, so the process is not left standing in it.
  ~Modules() override { fs::current_path(start); }

  const Testing::TempFolder folder;
  const fs::path start = fs::current_path();
  const std::string besideExecutable = fs::path(Os::ExecutablePath().value).replace_filename("libos_probe.so");
};

TEST_F(Modules, AreFoundBesideTheExecutableThenBesideTheModuleAndNeverInTheCurrentDirectory) {
  // Each copy has its part: libhost does the loading, libos_probe must lose to the one beside the
  // executable, and libNeighbour exists only beside the host.
  Plant("plugin/libhost.so");
  Plant("plugin/libos_probe.so");
  const std::string neighbour = Plant("plugin/libNeighbour.so");
  Plant("elsewhere/libPlanted.so");
  // Would be found if the host's relative path were resolved again after the change of folder.
  Plant("elsewhere/plugin/libPlanted.so");

  // The host names the module by a relative path, and then moves on.
  fs::current_path(folder.Path());
  void* probe = dlopen("plugin/libhost.so", RTLD_NOW);
  fs::current_path("elsewhere");
  const auto load = reinterpret_cast<Os::ModuleHandle (*)(const char*)>(Os::FindSymbol(probe, "LoadFromProbe"));
  ASSERT_NE(load, nullptr);

  // A Windows name is translated on the way: "os_probe.dll" stands for libos_probe.so.
  for (const auto& [name, path] : {std::pair{"os_probe.dll", besideExecutable}, {"Neighbour.dll", neighbour}}) {
    Os::ModuleHandle module = load(name);
    ASSERT_NE(module, nullptr) << name;
    EXPECT_EQ(Os::ModulePath(module).value, path);
    Os::UnloadModule(module);
  }
  for (const char* name : {"Planted.dll", "libPlanted.so", "./Planted.dll", ""}) {
    EXPECT_EQ(load(name), nullptr) << name;
    EXPECT_EQ(Os::LoadModule(name), nullptr) << name;
  }
  EXPECT_EQ(Os::LoadModuleFile("./libPlanted.so"), nullptr);
  Os::UnloadModule(probe);
}

TEST_F(Modules, KeepTheirSymbolsToThemselvesAndReallyUnload) {
  const std::string path = Plant("libAlone.so");
  Os::ModuleHandle module = Os::LoadModuleFile(path);
  EXPECT_NE(Os::FindSymbol(module, "LoadFromProbe"), nullptr);
  // Searches the global scope, where a module loaded privately must not appear.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "LoadFromProbe"), nullptr);
  EXPECT_EQ(Os::FindSymbol(nullptr, "malloc"), nullptr);

  Os::UnloadModule(module);
  // RTLD_NOLOAD gives a handle only if the library is still in memory, so null proves that the
  // last reference is gone.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
