#include "varnebased/varne_base_streams.h"

#include <algorithm>
#include <limits>
#include <span>
#include <tuple>

#include "varnebased/exception.h"
#include "varnebased/res_keeper.h"

namespace VarneBased {
namespace {

constexpr int64_t kCopyChunk = 61440;

// A stream may fail without saying why.
[[noreturn]] void RaiseStreamFailure(int32_t code, const char* text, SourceLocation where = SourceLocation::current()) {
  RaiseRecordedError();
  Raise(code, text, where);
}

// Seek and not SetPosition, which a read-only stream such as a mapped file need not offer.
int64_t RewindAndMeasure(IVarneStream& stream) {
  const int64_t size = stream.Seek(0, SeekOrigin::Begin) == 0 ? stream.GetSize() : -1;
  if (size < 0) RaiseStreamFailure(errUnexpected, "Unexpected error");
  return size;
}

std::span<uint8_t> ReadSome(IVarneStream& stream, std::span<uint8_t> buffer) {
  const int32_t count = stream.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
  if (count <= 0) RaiseStreamFailure(errEndOfData, "End of file");
  return buffer.first(std::min<size_t>(count, buffer.size()));
}

void WriteAll(IVarneStream& stream, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const int32_t count = stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (count <= 0) RaiseStreamFailure(errBufferTooSmall, kBufferTooSmall);
    bytes = bytes.subspan(std::min<size_t>(count, bytes.size()));
  }
}

FileHandle OpenOrRaise(std::string_view fileName, uint16_t mode) {
  const FileHandle handle = file_open(fileName, mode);
  if (handle == kInvalidFile) RaiseRecordedError();
  return handle;
}

}  // namespace

int64_t CVarneStreamImpl::GetSize() {
  const int64_t position = Seek(0, SeekOrigin::Current);
  if (position == -1) return -1;
  const int64_t end = Seek(0, SeekOrigin::End);
  return end != -1 && Seek(position, SeekOrigin::Begin) != -1 ? end : -1;
}

int64_t CVarneStreamImpl::CopyFrom(IVarneStream* source, int64_t count) {
  return Boundary(-1, [&] {
    ClearError();
    if (count < 0) Raise(errBadParam, "Count can't be less than zero");
    IVarneStream& from = Require(source);
    if (count == kWholeSource) count = RewindAndMeasure(from);

    CResKeeper buffer;
    buffer.Alloc(static_cast<uint32_t>(std::min(count, kCopyChunk)));
    for (int64_t left = count; left > 0;) {
      const auto chunk = ReadSome(from, buffer.Bytes().first(std::min(left, kCopyChunk)));
      WriteAll(*this, chunk);
      left -= std::ssize(chunk);
    }
    ClearError();
    return count;
  });
}

void CVarneStreamImpl::Release() {
  ClearError();
  delete this;
}

CHandleStream::CHandleStream(FileHandle handle) : handle_(handle) {
  if (handle == kInvalidFile) Raise(errBadParam, "CHandleStream::CHandleStream: bad file handle");
}

bool CHandleStream::SetSize(int64_t size) {
  const bool resized = Boundary(false, [&] {
    if (Seek(size, SeekOrigin::Begin) == -1) Raise(errIO, "Stream Size less than Seek");
    return file_set_current_end(handle_);
  });
  // Not through Seek: where this fails, the seek above has failed too, and its reason is the one to keep.
  std::ignore = Os::Seek(handle_, 0, Os::Origin::Begin);
  return resized;
}

int32_t CHandleStream::Read(void* buffer, uint32_t count) {
  const int32_t result = file_read(handle_, buffer, count);
  if (result == -1 && GetVarneException()->GetCode() == errEndOfData) eof_ = true;
  return result;
}

int32_t CHandleStream::Write(const void* buffer, uint32_t count) {
  eof_ = false;
  return file_write(handle_, buffer, count);
}

int64_t CHandleStream::Seek(int64_t offset, SeekOrigin origin) {
  eof_ = false;
  return file_seek(handle_, offset, origin);
}

FileHandle CHandleStream::GetHandle() {
  ClearError();
  return handle_;
}

CFileStream::CFileStream(std::string_view fileName, uint16_t mode) : CHandleStream(OpenOrRaise(fileName, mode)) {}

CFileStream::~CFileStream() { file_close(Handle()); }

int64_t seek_target(int64_t offset, SeekOrigin origin, int64_t position, int64_t size) {
  if (origin == SeekOrigin::Begin) return offset;
  if (origin != SeekOrigin::Current && origin != SeekOrigin::End) Raise(errUnexpected, "Unexpected error");

  int64_t target = 0;
  if (!__builtin_add_overflow(origin == SeekOrigin::Current ? position : size, offset, &target)) return target;
  return offset < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

}  // namespace VarneBased
