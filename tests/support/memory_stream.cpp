/*
 * Backs a host's stream with a byte vector, and makes one chosen write or seek, or a write past
 * the capacity, fail.
 */
#include "support/memory_stream.h"

#include <algorithm>

namespace Testing {

using VarneBased::SeekOrigin;

bool MemoryStream::ThisCallFails() {
  // The default of -1 matches no call, as the count starts at 0.
  if (calls++ != failingCall_) return false;
  failed = true;
  return true;
}

bool MemoryStream::SetSize(int64_t size) {
  if (size >= 0) bytes.resize(size);
  return size >= 0;
}

int32_t MemoryStream::Read(void* buffer, uint32_t count) {
  const int64_t available = std::clamp<int64_t>(GetSize() - position_, 0, count);
  if (available) std::copy_n(&bytes[position_], available, static_cast<uint8_t*>(buffer));
  position_ += available;
  return static_cast<int32_t>(available);
}

int32_t MemoryStream::Write(const void* buffer, uint32_t count) {
  // A write that just fills the capacity passes: at position 60 of 100, 40 bytes fit and 41 do
  // not.
  if (position_ > capacity - count) {
    failed = true;
    return -1;
  }
  if (ThisCallFails()) {
    if (fault_ == Fault::Outright) return -1;
    count /= 2;
  }
  // Only ever grows the stream; after a seek past the end, the gap is filled with zeros.
  SetSize(std::max(GetSize(), position_ + count));
  std::copy_n(static_cast<const uint8_t*>(buffer), count, bytes.begin() + position_);
  position_ += count;
  return static_cast<int32_t>(count);
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  if (origin == SeekOrigin::Current) offset += position_;
  if (origin == SeekOrigin::End) offset += GetSize();
  // ThisCallFails comes first so that a seek to a negative offset is counted too.
  if (ThisCallFails() || offset < 0) return -1;
  return position_ = offset;
}

}  // namespace Testing
