#pragma once

#include <atomic>

#include "kavrinlib2/detail/ffmpeg.h"

namespace KavrinLib {

// FFmpeg's buffered output in front of the caller's callbacks.
class IoBuffer {
 public:
  explicit IoBuffer(const IoCallbacks& callbacks);

  ::AVIOContext* Native() const { return io_.get(); }
  bool HasFailed() const { return failed_; }

 private:
  static int Read(void* self, uint8_t* data, int size);
  static int Write(void* self, uint8_t* data, int size);
  static int64_t Seek(void* self, int64_t offset, int whence);

  IoCallbacks callbacks_;
  ff::Owned<::AVIOContext> io_;
  // Kept here because FFmpeg forgets a failed seek, and muxers do not always pass on a failed write.
  std::atomic<bool> failed_ = false;
};

}  // namespace KavrinLib
