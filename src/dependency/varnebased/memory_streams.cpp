/*
 * Reads and writes a stream held in one block of memory. The base class moves a position through
 * memory it is given, while CMemoryStream grows and shrinks its block with Realloc, in steps of
 * 8192 bytes. SetCapacity takes over Realloc's result and raises if there is none; SetSize and
 * Write turn that into a failure value and an error record.
 */
#include "varnebased/memory_streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "varnebased/exception.h"

namespace VarneBased {
namespace {

constexpr int64_t kGrowthStep = 8192;
// The largest multiple of the step that fits, so rounding a permitted capacity up can neither
// overflow nor exceed it.
constexpr int64_t kMaxCapacity = std::numeric_limits<ptrdiff_t>::max() / kGrowthStep * kGrowthStep;

void RequireSize(int64_t size, SourceLocation where = SourceLocation::current()) {
  if (size < 0) Raise(errBadParam, "Size can't be less than zero", where);
}

// Closing a file replaces the error record, so a failure of the work has to be raised before that.
template <typename Work>
bool WithFile(std::string_view fileName, uint16_t mode, Work work) {
  return Boundary(false, [&] {
    bool done = false;
    {
      CFileStream file(fileName, mode);
      done = work(file);
      if (!done) RaiseRecordedError();
    }
    // The close has now replaced the record, so this raises a failure of closing, which would
    // otherwise pass as success.
    RaiseRecordedError();
    return done;
  });
}

}  // namespace

int32_t CCustomMemoryStream::Read(void* buffer, uint32_t count) {
  return Boundary(-1, [&] {
    ClearError();
    uint8_t* to = &Require(static_cast<uint8_t*>(buffer));
    // Seek checks only the far end, so a position below zero can get here.
    if (position_ < 0) return -1;
    if (position_ > size_) Raise(errEndOfData, "self Buffer is end");

    const auto taken = static_cast<int32_t>(std::min<int64_t>(transfer_limit(count), size_ - position_));
    std::copy_n(memory_ + position_, taken, to);
    position_ += taken;
    return taken;
  });
}

int64_t CCustomMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  return Boundary(-1, [&] {
    const int64_t target = seek_target(offset, origin, position_, size_);
    if (target > size_) Raise(errEndOfData, "Position can't large than end");
    ClearError();
    return position_ = target;
  });
}

bool CCustomMemoryStream::SaveToStream(IVarneStream* destination) {
  return Boundary(false, [&] {
    ClearError();
    IVarneStream& to = Require(destination);
    if (size_ == 0) return false;
    position_ = 0;
    return to.CopyFrom(this, size_) != -1;
  });
}

bool CCustomMemoryStream::SaveToFile(std::string_view fileName) {
  return WithFile(fileName, fmCreate, [&](IVarneStream& file) { return SaveToStream(&file); });
}

void CCustomMemoryStream::SetPointer(uint8_t* memory, int64_t size) {
  RequireSize(size);
  memory_ = memory;
  size_ = size;
}

bool CMemoryStream::SetSize(int64_t size) {
  return Boundary(false, [&] {
    SetCapacity(size);
    // Growing from 100 to 10000 gives a capacity of 16384 and zeroes bytes 100 to 9999, which
    // realloc leaves undefined.
    if (size > Size()) std::fill(GetMemory() + Size(), GetMemory() + size, 0);
    Resize(GetMemory(), size);
    return true;
  });
}

int32_t CMemoryStream::Write(const void* buffer, uint32_t count) {
  return Boundary(-1, [&] {
    if (Position() < 0) Raise(errBadParam, "Count can't less than zero");
    const int32_t given = transfer_limit(count);
    const int64_t end = Position() + given;
    if (end == 0) Raise(errBufferTooSmall, kBufferTooSmall);
    const uint8_t* from = &Require(static_cast<const uint8_t*>(buffer));

    if (end > capacity_) SetCapacity(end);
    // The maximum keeps the tail when writing inside: 20 bytes at 40 in a stream of 100 end at 60,
    // and the size stays 100.
    SetPointer(GetMemory(), std::max(Size(), end));
    std::memmove(GetMemory() + Position(), from, given);
    MoveTo(end);
    ClearError();
    return given;
  });
}

bool CMemoryStream::LoadFromStream(IVarneStream* source) {
  return Boundary(false, [&] {
    const int64_t size = Require(source).GetSize();
    if (size <= 0) Raise(errEmptySource, "Soure Stream is empty");
    return SetSize(size) && SetPosition(0) == 0 && CopyFrom(source, kWholeSource) != -1;
  });
}

bool CMemoryStream::LoadFromFile(std::string_view fileName) {
  return WithFile(fileName, fmOpenRead | fmShareRead, [&](IVarneStream& file) { return LoadFromStream(&file); });
}

void CMemoryStream::SetCapacity(int64_t capacity) {
  uint8_t* memory = Realloc(capacity);
  // Null with capacity 0 means the block was freed as asked. On a failure the fields are still
  // untouched, and realloc has left the old block valid.
  if (!memory && capacity != 0) {
    RaiseRecordedError();
    Raise(errNoMemory, kNoMemory);
  }
  Resize(memory, std::min(Size(), capacity));
  capacity_ = capacity;
}

void CMemoryStream::Clear() {
  SetCapacity(0);
  // Resize only lowers the position, so one below zero would remain.
  MoveTo(0);
}

uint8_t* CMemoryStream::Realloc(int64_t& capacity) {
  return Boundary(nullptr, [&]() -> uint8_t* {
    ClearError();
    RequireSize(capacity);
    if (capacity > kMaxCapacity) Raise(errNoMemory, kNoMemory);

    // Written through the reference, so that SetCapacity stores the rounded value: 1 becomes 8192,
    // and 8193 becomes 16384.
    capacity = (capacity + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    if (capacity == capacity_) return GetMemory();
    if (capacity == 0) {
      // The stream still holds the freed pointer until SetCapacity stores the null.
      std::free(GetMemory());
      return nullptr;
    }
    void* memory = std::realloc(GetMemory(), static_cast<size_t>(capacity));
    if (!memory) Raise(errNoMemory, kNoMemory);
    return static_cast<uint8_t*>(memory);
  });
}

void CMemoryStream::Resize(uint8_t* memory, int64_t size) {
  SetPointer(memory, size);
  MoveTo(std::min(Position(), size));
}

}  // namespace VarneBased
