// Usage: outside_host path/to/libkavrin.so
// Loads the module, makes it fail, and reads the failure from the error record of the libostrel.so that it links.
#include <dlfcn.h>

#include <cstdio>

#include <kavrin/errors.h>
#include <kavrin/exporter.h>
#include <kavrin/video_encoder.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const auto createExporter = reinterpret_cast<decltype(&CreateExporter)>(dlsym(module, "CreateExporter"));
  const auto createEncoder = reinterpret_cast<decltype(&CreateVideoEncoder)>(dlsym(module, "CreateVideoEncoder"));
  // A host that does not link libostrel.so finds the same record through the module.
  const auto recordOfModule = reinterpret_cast<decltype(&GetVarneException)>(dlsym(module, "GetVarneException"));
  if (createExporter == nullptr || createEncoder == nullptr || recordOfModule != &GetVarneException) {
    std::fprintf(stderr, "the module lacks an entry, or reaches another libostrel.so than this host\n");
    return 1;
  }

  Quenta::IAVExporter* exporter = createExporter(0);
  if (exporter == nullptr) return 1;
  exporter->Release();

  GetVarneException()->Reset();
  if (createEncoder(0, "no such encoder") != nullptr) return 1;
  std::printf("error %d: %s\n", GetVarneException()->GetCode(), GetVarneException()->GetMessage());
  return GetVarneException()->GetCode() == errNotFound ? 0 : 1;
}
