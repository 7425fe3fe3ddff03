/*
 * Serves reads, and for shared blocks writes, straight from mapped memory. The block stream maps
 * its whole size once and then only moves a position within it. The file stream maps one stretch
 * at a time: Read and Seek test whether the window holds the position and otherwise have it
 * replaced, which ends the view before it. Failures inside are raised and stop at a Boundary,
 * which leaves them in the thread's error record.
 */
#include "varnebased/mapped_streams.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "varnebased/sysutils/directories.h"
#include "varnebased/sysutils/os_error.h"
#include "varnebased/sysutils/strings.h"
#include "varnebased/varne_base_streams.h"

namespace VarneBased {
namespace {

// Must stay above one granule: a window can start almost a granule before the position, and still
// has to reach past it for Read to advance.
uint32_t WindowSize() { return 1000 * Os::ViewGranularity(); }

// The default argument is evaluated at the call, so the record names the line of the method that
// refused.
template <typename Result>
Result NotOffered(Result failure, SourceLocation where = SourceLocation::current()) {
  RecordError(errUnexpected, "interface not support", where);
  return failure;
}

}  // namespace

CShardMemStream::CShardMemStream(std::string_view name, uint32_t size, Mode mode) : size_(size) {
  Boundary([&] {
    if (name.empty() || size == 0 || (mode != Mode::Create && mode != Mode::Open)) Raise(errBadParam, kBadParam);
    mode == Mode::Create ? Create(name) : Open(name);
  });
  // Covers a block that was created or opened but could not be mapped.
  if (!view_) block_.Release();
}

void CShardMemStream::Create(std::string_view name) {
  const Os::Error error = block_.Create(name, size_);
  if (error == Os::Error::AlreadyExists) Raise(ErrorNumber(error), "win32 error GUID repeat");
  if (error != Os::Error::None) Raise(ErrorNumber(error), "win32 error create file map faild");

  auto view = block_.Map(size_);
  if (!view) Raise(ErrorNumber(view.error), "map file failed");
  view_ = std::move(view.value);
}

void CShardMemStream::Open(std::string_view name) {
  const Os::Error error = block_.Open(name);
  if (error != Os::Error::None) RaiseOsError(errUnexpected, "OpenFileMappingA faild", error);

  auto view = block_.Map(size_);
  if (!view) RaiseOsError(errUnexpected, "MapViewOfFile faild", view.error);
  view_ = std::move(view.value);
}

int64_t CShardMemStream::SetPosition(int64_t position) {
  if (!view_ || position < 0 || position > size_) return -1;
  return position_ = static_cast<uint32_t>(position);
}

// With size 100 and position 90, a count of 10 passes and 11 does not; at position 100 even 0 is
// refused. The last test keeps the count within the int32_t that Read and Write return.
bool CShardMemStream::CanTransfer(uint32_t count) const {
  return view_ && position_ < size_ && count <= size_ - position_ && count <= INT32_MAX;
}

int32_t CShardMemStream::Read(void* buffer, uint32_t count) {
  return Boundary(-1, [&] {
    if (!CanTransfer(count)) return -1;
    // Checked before GetReadPointer, which advances the position, so a null buffer leaves it where
    // it was.
    uint8_t* to = &Require(static_cast<uint8_t*>(buffer));
    std::memmove(to, GetReadPointer(count), count);
    return static_cast<int32_t>(count);
  });
}

int32_t CShardMemStream::Write(const void* buffer, uint32_t count) {
  return Boundary(-1, [&] {
    if (!CanTransfer(count)) return -1;
    const uint8_t* from = &Require(static_cast<const uint8_t*>(buffer));
    std::memmove(GetWritePointer(count), from, count);
    return static_cast<int32_t>(count);
  });
}

int64_t CShardMemStream::Seek(int64_t offset, SeekOrigin origin) {
  if (!view_) return -1;
  return Boundary(-1, [&] {
    const int64_t position = SetPosition(seek_target(offset, origin, position_, size_));
    if (position == -1) Raise(errEndOfData, "Position can't large than end");
    return position;
  });
}

int64_t CShardMemStream::CopyFrom(IVarneStream*, int64_t) {
  RecordError(errUnexpected, "CShardMemStream::CopyFrom not implement");
  return -1;
}

void CShardMemStream::Release() {
  ClearError();
  delete this;
}

uint8_t* CShardMemStream::GetWritePointer(uint32_t count) {
  if (!view_ || count > size_ - position_) return nullptr;
  return view_.get() + std::exchange(position_, position_ + count);
}

CFileMapReadOnlyStream::CFileMapReadOnlyStream(std::string_view fileName, std::string_view) {
  Boundary([&] { Open(fileName); });
}

CFileMapReadOnlyStream::~CFileMapReadOnlyStream() {
  if (file_ != kInvalidFile) file_close(file_);
}

void CFileMapReadOnlyStream::Open(std::string_view fileName) {
  const std::string name(fileName);
  if (!file_exists(name.c_str())) Raise(errUnexpected, format_string("file not exists path:%s", name.c_str()));

  const auto file = Os::Open(name, Os::Access::Read, Os::Writers::Many);
  if (!file) Raise(errUnexpected, format_string("file open faild:%s::%d", name.c_str(), ErrorNumber(file.error)));
  // Stored before the checks that follow, so that the destructor closes the file even if one of
  // them raises.
  file_ = file.value;

  const auto size = Os::Seek(file_, 0, Os::Origin::End);
  size_ = size.value;
  // Maps a single byte as a trial and drops that view at once, so that a file that cannot be
  // mapped is reported here and not at the first Read.
  const Os::Error error = !size        ? size.error
                          : size_ == 0 ? Os::Error::EmptyFile
                                       : Os::MapView(file_, Os::Access::Read, 0, 1).error;
  if (error != Os::Error::None) {
    Raise(errUnexpected, format_string("win32 error create file map faild ,err code:%d", ErrorNumber(error)));
  }
}

int32_t CFileMapReadOnlyStream::Read(void* buffer, uint32_t count) {
  return Boundary(-1, [&] {
    uint8_t* to = &Require(static_cast<uint8_t*>(buffer));
    // A file that never opened must not pass for an empty one.
    if (file_ != kInvalidFile && IsEOF()) return 0;

    int32_t taken = 0;
    do {
      if (!WindowHolds(position_)) MoveWindow(position_, WindowSize());
      // In a long file with a granularity of 65536, the first window ends at 65,536,000. A read of
      // 3000 bytes at 65,535,000 takes 1000 from it, moves the window and takes the other 2000.
      const auto part = static_cast<int32_t>(std::min<int64_t>(transfer_limit(count) - taken, windowEnd_ - position_));
      std::memcpy(to + taken, view_.get() + (position_ - windowStart_), part);
      position_ += part;
      taken += part;
    } while (taken < transfer_limit(count) && !IsEOF());
    return taken;
  });
}

int64_t CFileMapReadOnlyStream::Seek(int64_t offset, SeekOrigin origin) {
  return Boundary(-1, [&] {
    position_ = seek_target(offset, origin, position_, size_);
    // MapView is a boundary of its own, so a failure there is recorded without undoing the new
    // position. The end itself needs no window.
    if (position_ != size_ && !WindowHolds(position_)) MapView(position_, WindowSize(), nullptr);
    return position_;
  });
}

int64_t CFileMapReadOnlyStream::SetPosition(int64_t) { return NotOffered(-1); }
bool CFileMapReadOnlyStream::SetSize(int64_t) { return NotOffered(false); }
int32_t CFileMapReadOnlyStream::Write(const void*, uint32_t) { return NotOffered(-1); }
int64_t CFileMapReadOnlyStream::CopyFrom(IVarneStream*, int64_t) { return NotOffered(-1); }

const uint8_t* CFileMapReadOnlyStream::MapView(int64_t offset, uint32_t length, uint32_t* distance) {
  return Boundary(nullptr, [&] {
    MoveWindow(offset, length);
    // At granularity 65536, offset 70000 gives a window from 65536 and a distance of 4464. The
    // length counts from the window's start: of 5000 bytes only 536 lie at or after the offset.
    if (distance) *distance = static_cast<uint32_t>(offset - windowStart_);
    return view_.get();
  });
}

bool CFileMapReadOnlyStream::UnmapView(const uint8_t** view) {
  return Boundary(false, [&] {
    // The pointer must be the start of the view as MapView returned it, without the distance
    // added.
    if (!view || !view_ || *view != view_.get()) Raise(errBadPointer, kBadPointer);
    view_.reset();
    *view = nullptr;
    return true;
  });
}

void CFileMapReadOnlyStream::MoveWindow(int64_t offset, uint32_t length) {
  // Dropped first, so a failure leaves no view and WindowHolds answers false.
  view_.reset();
  windowStart_ = offset & -int64_t{Os::ViewGranularity()};
  if (offset >= 0 && offset < size_) {
    windowEnd_ = windowStart_ + std::min<int64_t>(length, size_ - windowStart_);
    view_ = Os::MapView(file_, Os::Access::Read, windowStart_, windowEnd_ - windowStart_).value;
  }
  if (!view_) Raise(errUnexpected, "map view failed, offset:" + std::to_string(windowStart_));
}

}  // namespace VarneBased
