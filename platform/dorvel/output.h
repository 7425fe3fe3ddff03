// The caller's callbacks as libebml's output.
#pragma once

#include <ebml/EbmlId.h>
#include <ebml/IOCallback.h>

#include <cstdint>

#include "kavrin/matroska_muxer.h"

namespace Dorvel {

// Positions count from wherever the caller's output stood at first. A failed seek throws.
class COutput final : public libebml::IOCallback {
 public:
  explicit COutput(const Quenta::MkvIoCallbacks& io) : io_(io) {}

  uint32 read(void*, size_t) override { return 0; }
  size_t write(const void* data, size_t size) override;
  void setFilePointer(int64 offset, libebml::seek_mode mode) override;
  uint64 getFilePointer() override { return position_; }
  void close() override { io_.flush(io_.opaque); }

  void MoveTo(uint64_t position);
  void WriteElementHead(const libebml::EbmlId& id, uint64_t size, int minSizeLength = 0);

  // Starts an element whose content is written piece by piece, and gives the position of that content. Its size reads
  // as unknown until EndElement, so a file that is cut short still plays.
  uint64_t BeginElement(const libebml::EbmlId& id);
  void EndElement(uint64_t contentStart);

 private:
  Quenta::MkvIoCallbacks io_;
  uint64_t position_ = 0;
};

}  // namespace Dorvel
