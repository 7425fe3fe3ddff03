#include "kavrinlib2/detail/io_buffer.h"

namespace KavrinLib {
namespace {

// Large enough to make the system calls cheap, small enough to stay in the processor's cache.
constexpr int kBufferSize = 256 << 10;

}  // namespace

IoBuffer::IoBuffer(const IoCallbacks& callbacks) : callbacks_(callbacks) {
  auto* buffer = static_cast<uint8_t*>(ff::Allocated(av_malloc(kBufferSize)));
  io_.reset(avio_alloc_context(buffer, kBufferSize, 1, this, callbacks.read ? Read : nullptr, Write, Seek));
  if (!io_) {
    av_free(buffer);
    throw std::bad_alloc();
  }
}

int IoBuffer::Read(void* self, uint8_t* data, int size) {
  const IoCallbacks& callbacks = static_cast<IoBuffer*>(self)->callbacks_;
  const int count = callbacks.read(callbacks.opaque, data, size);
  return count > 0 ? count : AVERROR_EOF;
}

int IoBuffer::Write(void* self, uint8_t* data, int size) {
  auto& io = *static_cast<IoBuffer*>(self);
  // After a failure the position is anybody's guess, and another write could only damage what is there.
  if (!io.failed_ && io.callbacks_.write(io.callbacks_.opaque, data, size) == size) return size;
  io.failed_ = true;
  return AVERROR(EIO);
}

int64_t IoBuffer::Seek(void* self, int64_t offset, int whence) {
  auto& io = *static_cast<IoBuffer*>(self);
  if (io.failed_) return AVERROR(EIO);
  const int64_t position = io.callbacks_.seek(io.callbacks_.opaque, offset, whence);
  // FFmpeg moves with SEEK_SET alone. The other origins only ask for the size, which it can do without.
  if (whence != SEEK_SET || position == offset) return position;
  io.failed_ = true;
  return AVERROR(EIO);
}

AVIOContext::AVIOContext() = default;
AVIOContext::~AVIOContext() = default;

std::unique_ptr<AVIOContext> alloc_io_context(const IoCallbacks& callbacks) {
  auto io = std::make_unique<AVIOContext>();
  io->buffer = std::make_unique<IoBuffer>(callbacks);
  return io;
}

void io_write(AVIOContext& io, std::span<const uint8_t> data) {
  avio_write(io.buffer->Native(), data.data(), static_cast<int>(data.size()));
}

void io_flush(AVIOContext& io) { avio_flush(io.buffer->Native()); }

int64_t io_seek(AVIOContext& io, int64_t offset, int whence) { return avio_seek(io.buffer->Native(), offset, whence); }

bool io_failed(const AVIOContext& io) { return io.buffer->HasFailed(); }

}  // namespace KavrinLib
