#include "varnebased/sysutils/files.h"

#include <string>

#include "varnebased/sysutils/os_error.h"
#include "varnebased/sysutils/text.h"

namespace VarneBased {
namespace {

constexpr uint16_t kAccessBits = 0x03;
constexpr uint16_t kSharingBits = 0xF0;

std::string WithName(const char* text, std::string_view fileName) {
  return text + utf8_to_ansi(std::string(fileName).c_str());
}

void Check(Os::Error error, const std::string& text, SourceLocation where = SourceLocation::current()) {
  if (error != Os::Error::None) RaiseOsError(errIO, text, error, where);
}

}  // namespace

FileHandle file_open(std::string_view fileName, uint16_t mode) {
  if (mode == fmCreate) return file_create(fileName);
  return Boundary(kInvalidFile, [&] {
    const int access = mode & kAccessBits;
    const int sharing = mode & kSharingBits;
    if (access > fmOpenReadWrite || sharing > fmShareReadWrite) {
      Raise(errBadParam, WithName("file_open error: bad access mode, filename = ", fileName));
    }

    constexpr Os::Access kAccess[] = {Os::Access::Read, Os::Access::Write, Os::Access::ReadWrite};
    const auto writers = sharing >= fmShareWrite ? Os::Writers::Many : Os::Writers::Sole;
    const std::string failure = WithName("file_open error, filename = ", fileName);
    const auto file = Os::Open(fileName, kAccess[access], writers);
    Check(file.error, failure);
    ClearError();
    return file.value;
  });
}

FileHandle file_create(std::string_view fileName) {
  return Boundary(kInvalidFile, [&] {
    if (fileName.empty()) Raise(errBadParam, "filename can't be empty");
    const std::string failure = WithName("file_create error, filename is ", fileName);
    const auto file = Os::Create(fileName);
    Check(file.error, failure);
    ClearError();
    return file.value;
  });
}

void file_close(FileHandle file) {
  Boundary([&] {
    Check(Os::Close(file), "file_close error");
    ClearError();
  });
}

bool file_delete(std::string_view fileName) {
  return Boundary(false, [&] {
    Check(Os::Delete(fileName), WithName("file_delete error, filename = ", fileName));
    ClearError();
    return true;
  });
}

int32_t file_read(FileHandle file, void* buffer, uint32_t count) {
  return Boundary(-1, [&] {
    Require(static_cast<uint8_t*>(buffer));
    if (count == 0) return 0;
    const auto got = Os::Read(file, buffer, transfer_limit(count));
    if (got.error == Os::Error::EndOfFile) Raise(errEndOfData, "End of file");
    Check(got.error, "file_read error");
    return static_cast<int32_t>(got.value);
  });
}

int32_t file_write(FileHandle file, const void* buffer, uint32_t count) {
  return Boundary(-1, [&] {
    Require(static_cast<const uint8_t*>(buffer));
    Check(Os::Write(file, buffer, transfer_limit(count)), "file_write error");
    return transfer_limit(count);
  });
}

int64_t file_seek(FileHandle file, int64_t offset, SeekOrigin origin) {
  return Boundary(-1, [&] {
    const auto position = Os::Seek(file, offset, static_cast<Os::Origin>(origin));
    Check(position.error, "file_seek error");
    return position.value;
  });
}

bool file_set_current_end(FileHandle file) {
  return Boundary(false, [&] {
    Check(Os::EndAtPosition(file), "file_set_current_end");
    return true;
  });
}

bool move_file(std::string_view from, std::string_view to) {
  return Boundary(false, [&] {
    Check(Os::Move(from, to), WithName("move_file error, filename = ", from));
    return true;
  });
}

}  // namespace VarneBased
