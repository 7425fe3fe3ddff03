// Where a muxer's bytes go. The library gathers them into large writes, and the first failure sticks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace KavrinLib {

// As `whence`: asks for the size of the output in place of moving.
inline constexpr int AVSEEK_SIZE = 0x10000;

// None of them throws. A write that returns anything but `size`, and a seek that returns a negative, have failed.
struct IoCallbacks {
  void* opaque = nullptr;
  int (*read)(void* opaque, uint8_t* data, int size) = nullptr;  // absent for an output that cannot be read
  int (*write)(void* opaque, const uint8_t* data, int size) = nullptr;
  int64_t (*seek)(void* opaque, int64_t offset, int whence) = nullptr;
};

class IoBuffer;

struct AVIOContext {
  AVIOContext();
  ~AVIOContext();  // writes nothing: flushing can fail, so it is a step of its own

  bool seekable = false;
  bool eof_reached = false;
  std::unique_ptr<IoBuffer> buffer;  // the library's own
};

std::unique_ptr<AVIOContext> alloc_io_context(const IoCallbacks& callbacks);

void io_write(AVIOContext& io, std::span<const uint8_t> data);
void io_flush(AVIOContext& io);
// `whence` is SEEK_SET or SEEK_CUR. The new position, or a negative.
int64_t io_seek(AVIOContext& io, int64_t offset, int whence);
// True from the first failed write or seek on. Any thread may ask.
bool io_failed(const AVIOContext& io);

}  // namespace KavrinLib
