#include "os/mapping.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

#include "os/posix.h"

// Every holder of a shared block keeps a shared lock on it, which the system drops when the holder dies. So whoever
// can get the exclusive lock knows that nobody holds the block.

namespace Os {
namespace {

// A prefix of this user's own, and the name with every byte that could mean something to the system escaped.
std::string SystemName(std::string_view name) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string systemName = "/kavrin." + std::to_string(geteuid()) + ".";
  for (const char byte : name) {
    if (byte == '/' || byte == '%' || byte == '\0') {
      systemName += {'%', kDigits[byte >> 4], kDigits[byte & 0xF]};
    } else {
      systemName += byte;
    }
  }
  return systemName;
}

Error Lock(int file, int kind) {
  struct stat status {};
  if (fstat(file, &status) != 0) return LastError();
  // Anybody can plant a block under a name of ours.
  if (status.st_uid != geteuid()) return Error::AccessDenied;
  if (Uninterrupted([&] { return flock(file, kind); }) != 0 || fstat(file, &status) != 0) return LastError();
  // Until it was locked, another process was free to remove it.
  return status.st_nlink > 0 ? Error::None : Error::FileNotFound;
}

void RemoveUnlessHeld(const std::string& systemName) {
  const Descriptor file(shm_open(systemName.c_str(), O_RDWR, 0));
  if (!file || Lock(file.Get(), LOCK_EX | LOCK_NB) != Error::None) return;
  shm_unlink(systemName.c_str());
  flock(file.Get(), LOCK_UN);
}

}  // namespace

void Unmap::operator()(uint8_t* data) const { munmap(data, size); }

uint32_t ViewGranularity() { return static_cast<uint32_t>(sysconf(_SC_PAGESIZE)); }

Result<View> MapView(FileHandle file, Access access, int64_t offset, size_t size) {
  const int protection = access == Access::Read ? PROT_READ : PROT_READ | PROT_WRITE;
  void* data = mmap(nullptr, size, protection, MAP_SHARED, file, offset);
  if (data == MAP_FAILED) return LastError();
  return View(static_cast<uint8_t*>(data), Unmap{size});
}

Error SharedBlock::Create(std::string_view name, size_t size) {
  Error error = Hold(name, O_CREAT | O_EXCL);
  // For an instant a new block is not held, and another process may clear it away as left over.
  for (int retries = 3; error == Error::FileNotFound && retries > 0; --retries) error = Hold(name, O_CREAT | O_EXCL);
  if (error != Error::None) return error;

  // Reserved now, so that a lack of memory is this error and not a crash in some later write.
  if (Uninterrupted([&] { return fallocate(file_, 0, 0, static_cast<off_t>(size)); }) != 0) {
    error = LastError();
    Release();
  }
  return error;
}

Error SharedBlock::Open(std::string_view name) { return Hold(name, 0); }

Error SharedBlock::Hold(std::string_view name, int openFlags) {
  Release();
  systemName_ = SystemName(name);
  RemoveUnlessHeld(systemName_);

  Descriptor file(shm_open(systemName_.c_str(), O_RDWR | openFlags, S_IRUSR | S_IWUSR));
  const Error error = file ? Lock(file.Get(), LOCK_SH) : LastError();
  if (error == Error::None) file_ = file.Detach();
  return error;
}

void SharedBlock::Release() {
  if (file_ == kInvalidFile) return;
  std::ignore = Close(std::exchange(file_, kInvalidFile));
  RemoveUnlessHeld(systemName_);
}

Result<View> SharedBlock::Map(size_t size) const {
  const auto blockSize = Seek(file_, 0, Origin::End);
  if (!blockSize) return blockSize.error;
  if (std::cmp_greater(size, blockSize.value)) return Error::AccessDenied;
  return MapView(file_, Access::ReadWrite, 0, size);
}

}  // namespace Os
