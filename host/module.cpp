/*
 * Loads the library, looks up its two entry points, and wraps what they make in owning pointers.
 */
#include "host/module.h"

#include <dlfcn.h>

#include <stdexcept>

namespace Host {
namespace {

// Must run right after the dl call, since dlerror tells of the latest failure.
void* Found(void* result) {
  if (result == nullptr) throw std::runtime_error(dlerror());
  return result;
}

}  // namespace

// `handle_` is declared first and so is set first. If a lookup then throws, its destructor closes
// the library.
Module::Module(const std::filesystem::path& library)
    : handle_(Found(dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL))),
      createExporter_(reinterpret_cast<decltype(createExporter_)>(Found(dlsym(handle_.get(), "CreateExporter")))),
      createVideoEncoder_(
          reinterpret_cast<decltype(createVideoEncoder_)>(Found(dlsym(handle_.get(), "CreateVideoEncoder")))) {}

Owned<Quenta::IAVExporter> Module::CreateExporter() const { return Owned<Quenta::IAVExporter>(createExporter_(0)); }

Owned<Quenta::IVideoEncoderEx> Module::CreateVideoEncoder(const char* name) const {
  return Owned<Quenta::IVideoEncoderEx>(createVideoEncoder_(0, name));
}

void Module::Unloader::operator()(void* handle) const { dlclose(handle); }

}  // namespace Host
