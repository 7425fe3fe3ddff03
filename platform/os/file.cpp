#include "os/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "os/folder.h"
#include "os/posix.h"

namespace Os {
namespace {

static_assert(sizeof(off_t) == sizeof(int64_t), "build with _FILE_OFFSET_BITS=64");

// While it lives, a write to a pipe without a reader fails instead of ending the host's process.
class PipeSignalBlocker {
 public:
  PipeSignalBlocker() {
    sigemptyset(&pipeSignal_);
    sigaddset(&pipeSignal_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
  }
  ~PipeSignalBlocker() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

  void DiscardSignal() const {
    const timespec noWait{};
    Uninterrupted([&] { return sigtimedwait(&pipeSignal_, nullptr, &noWait); });
  }

 private:
  sigset_t pipeSignal_{};
  sigset_t previous_{};
};

int AccessFlags(Access access) {
  if (access == Access::Read) return O_RDONLY;
  return access == Access::Write ? O_WRONLY : O_RDWR;
}

// The system has one error for a handle that is not open and for one that is not open in this direction.
Error TransferError(FileHandle file) {
  const Error error = LastError();
  return error == Error::InvalidHandle && fcntl(file, F_GETFD) != -1 ? Error::AccessDenied : error;
}

bool IsNamedPipe(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

Result<FileHandle> OpenNative(const std::string& path, int flags, Writers writers) {
  // Emptying waits until the file is ours: it may be another writer's work.
  Descriptor file(Uninterrupted([&] { return open(path.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY, 0666); }));
  if (!file) return LastError(path);

  struct stat status {};
  if (fstat(file.Get(), &status) != 0) return LastError();
  if (S_ISDIR(status.st_mode)) return Error::AccessDenied;
  if (!S_ISREG(status.st_mode)) return file.Detach();

  // A file system that has no locks is no reason to refuse.
  if (writers == Writers::Sole && flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return Error::SharingViolation;
  }
  // Not a file that is empty anyway: ext4 takes a truncated file for a replaced one, and writes it out at close.
  const bool mustEmpty = (flags & O_TRUNC) && status.st_size > 0;
  if (mustEmpty && Uninterrupted([&] { return ftruncate(file.Get(), 0); }) != 0) return LastError();
  return file.Detach();
}

Error MoveByCopy(const std::string& from, const std::string& to) {
  std::error_code error;
  if (!std::filesystem::copy_file(from, to, error)) {
    if (error != std::errc::file_exists) Delete(to);
    return ErrorFromErrno(error.value());
  }
  const Error deleted = Delete(from);
  if (deleted != Error::None) Delete(to);
  return deleted;
}

}  // namespace

Result<FileHandle> Open(std::string_view path, Access access, Writers writers) {
  const auto native = SystemPath(path);
  if (!native) return native.error;
  return OpenNative(native.value, AccessFlags(access), access == Access::Read ? Writers::Many : writers);
}

Result<FileHandle> Create(std::string_view path) {
  const auto native = SystemPath(path);
  if (!native) return native.error;
  // Holding both ends of a pipe, we would never learn that its reader has gone, or has never come.
  const int access = IsNamedPipe(native.value) ? O_WRONLY : O_RDWR;
  return OpenNative(native.value, access | O_CREAT | O_TRUNC, Writers::Sole);
}

Result<size_t> Read(FileHandle file, void* buffer, size_t count) {
  const ssize_t got = Uninterrupted([&] { return read(file, buffer, count); });
  if (got < 0) return TransferError(file);
  if (got == 0 && count > 0) return Error::EndOfFile;
  return static_cast<size_t>(got);
}

Error Write(FileHandle file, const void* buffer, size_t count) {
  const PipeSignalBlocker blocker;
  const auto* next = static_cast<const uint8_t*>(buffer);
  do {
    const ssize_t written = Uninterrupted([&] { return write(file, next, count); });
    if (written < 0) {
      const Error error = TransferError(file);
      if (error == Error::BrokenPipe) blocker.DiscardSignal();
      return error;
    }
    if (written == 0 && count > 0) return Error::DiskFull;
    next += written;
    count -= static_cast<size_t>(written);
  } while (count > 0);
  return Error::None;
}

Result<int64_t> Seek(FileHandle file, int64_t offset, Origin origin) {
  static_assert(SEEK_SET == 0 && SEEK_CUR == 1 && SEEK_END == 2);
  if (origin < Origin::Begin || origin > Origin::End) return Error::InvalidParameter;

  const int64_t position = lseek(file, offset, static_cast<int>(origin));
  if (position >= 0) return position;
  return errno == EINVAL && offset < 0 ? Error::NegativeSeek : LastError();
}

Error EndAtPosition(FileHandle file) {
  const auto position = Seek(file, 0, Origin::Current);
  if (!position) return position.error;
  return Uninterrupted([&] { return ftruncate(file, position.value); }) == 0 ? Error::None : LastError();
}

Error Close(FileHandle file) {
  // Closing alone would leave the lock with a child that has been forked and has not loaded its program yet.
  flock(file, LOCK_UN);
  return close(file) == 0 ? Error::None : LastError();
}

Error Delete(std::string_view path) {
  const auto native = SystemPath(path);
  if (!native) return native.error;
  return unlink(native.value.c_str()) == 0 ? Error::None : LastError(native.value);
}

Error Move(std::string_view from, std::string_view to) {
  const auto source = SystemPath(from);
  const auto target = SystemPath(to);
  if (!source || !target) return source ? target.error : source.error;

  int result = renameat2(AT_FDCWD, source.value.c_str(), AT_FDCWD, target.value.c_str(), RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL) {  // a file system that cannot look and rename in one step
    if (Exists(to)) return Error::AlreadyExists;
    result = rename(source.value.c_str(), target.value.c_str());
  }
  if (result == 0) return Error::None;
  if (errno == EXDEV) return Exists(to) ? Error::AlreadyExists : MoveByCopy(source.value, target.value);

  const Error error = LastError(source.value);
  return error == Error::FileNotFound && Exists(from) ? Error::PathNotFound : error;
}

}  // namespace Os
