// Loading libkavrin.so, and owning what it makes.
#pragma once

#include <filesystem>
#include <memory>

#include "kavrin/errors.h"
#include "kavrin/exporter.h"
#include "kavrin/video_encoder.h"

namespace Host {

struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    object->Release();
  }
};

// Owns an object that ends with its Release.
template <typename T>
using Owned = std::unique_ptr<T, Releaser>;

// The loaded module. It must outlive every object that it makes.
class Module {
 public:
  // Throws std::runtime_error when the file does not load or lacks an entry.
  explicit Module(const std::filesystem::path& library);

  // Null on failure, with the reason in the error record.
  Owned<Quenta::IAVExporter> CreateExporter() const;
  Owned<Quenta::IVideoEncoderEx> CreateVideoEncoder(const char* name) const;

 private:
  struct Unloader {
    void operator()(void* handle) const;
  };

  std::unique_ptr<void, Unloader> handle_;
  decltype(&::CreateExporter) createExporter_;
  decltype(&::CreateVideoEncoder) createVideoEncoder_;
};

}  // namespace Host
