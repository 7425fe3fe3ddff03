// Files and shared blocks, mapped into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "os/file.h"

namespace Os {

struct Unmap {
  size_t size = 0;
  void operator()(uint8_t* data) const;
};
using View = std::unique_ptr<uint8_t, Unmap>;

// A view starts at a multiple of this.
uint32_t ViewGranularity();

// Touching a part of the view that lies beyond the end of the file kills the process.
Result<View> MapView(FileHandle file, Access access, int64_t offset, size_t size);

// A hold on a named block of memory that the processes of one user share. The name is any text. It exists while
// somebody holds it: the last holder removes it, and what a crashed holder left behind counts as absent.
class SharedBlock {
 public:
  SharedBlock() = default;
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;
  ~SharedBlock() { Release(); }

  // A new block of zeros, or Error::AlreadyExists.
  [[nodiscard]] Error Create(std::string_view name, size_t size);
  [[nodiscard]] Error Open(std::string_view name);
  void Release();

  // The first `size` bytes, for reading and writing. Error::AccessDenied when the block is smaller.
  Result<View> Map(size_t size) const;

 private:
  Error Hold(std::string_view name, int openFlags);

  std::string systemName_;
  FileHandle file_ = kInvalidFile;
};

}  // namespace Os
