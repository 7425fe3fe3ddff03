#include "lumtide/lumtide.h"

#include <dlfcn.h>

#include <filesystem>

#include "engine.h"

namespace Lumtide {
namespace {

struct EntryPoints {
  decltype(&lumtide_engine_new) create = nullptr;
  decltype(&lumtide_engine_process) process = nullptr;
  decltype(&lumtide_engine_delete) destroy = nullptr;
};

void Anchor() {}

// Tesseract and the libraries under it are many and large, so a process loads them only when it has a picture to read.
// The engine library sits beside this one, and stays loaded once found.
EntryPoints LoadEngine() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&Anchor), &self) == 0 || self.dli_fname == nullptr) return {};
  const std::filesystem::path path = std::filesystem::path(self.dli_fname).replace_filename("libLumtideEngine.so");
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {};

  const EntryPoints engine{
      .create = reinterpret_cast<decltype(&lumtide_engine_new)>(dlsym(library, "lumtide_engine_new")),
      .process = reinterpret_cast<decltype(&lumtide_engine_process)>(dlsym(library, "lumtide_engine_process")),
      .destroy = reinterpret_cast<decltype(&lumtide_engine_delete)>(dlsym(library, "lumtide_engine_delete")),
  };
  if (engine.create && engine.process && engine.destroy) return engine;
  dlclose(library);
  return {};
}

const EntryPoints& Engine() {
  static const EntryPoints engine = LoadEngine();
  return engine;
}

}  // namespace
}  // namespace Lumtide

void* tesseract_new(const char* executablePath, const char* language) {
  const auto create = Lumtide::Engine().create;
  return create ? create(executablePath, language) : nullptr;
}

const char* tesseract_process(void* engine, const uint8_t* picture, int32_t bytesPerPixel, int32_t left, int32_t top,
                              int32_t width, int32_t height) {
  const auto process = Lumtide::Engine().process;
  return engine && process ? process(engine, picture, bytesPerPixel, left, top, width, height) : nullptr;
}

void tesseract_delete(void* engine) {
  const auto destroy = Lumtide::Engine().destroy;
  if (engine && destroy) destroy(engine);
}
