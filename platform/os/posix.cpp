#include "os/posix.h"

#include <unistd.h>

#include "os/folder.h"
#include "os/path.h"

namespace Os {

Error ErrorFromErrno(int number) {
  switch (number) {
    case ENOENT: return Error::FileNotFound;
    case ENOTDIR:
    case ELOOP: return Error::PathNotFound;
    case EMFILE:
    case ENFILE: return Error::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return Error::AccessDenied;
    case EBADF:
    case ECHILD: return Error::InvalidHandle;
    case ENOMEM: return Error::NotEnoughMemory;
    case EROFS: return Error::WriteProtected;
    case EBUSY:
    case ETXTBSY: return Error::SharingViolation;
    case ENOTSUP:
    case ENOSYS:
    case ENODEV: return Error::NotSupported;
    case EINVAL:
    case EOVERFLOW: return Error::InvalidParameter;
    case EPIPE: return Error::BrokenPipe;
    case ENOSPC:
    case EDQUOT: return Error::DiskFull;
    case EILSEQ:
    case ENAMETOOLONG: return Error::InvalidName;
    case ESPIPE: return Error::SeekOnDevice;
    case EEXIST:
    case ENOTEMPTY: return Error::AlreadyExists;
    case EFBIG: return Error::FileTooLarge;
    case EIO: return Error::DeviceFailure;
    default: return Error::GeneralFailure;
  }
}

Error LastError(const std::string& path) {
  const Error error = LastError();
  const std::string_view folder = FolderPart(path);
  return error == Error::FileNotFound && !folder.empty() && !IsFolder(folder) ? Error::PathNotFound : error;
}

Result<std::string> SystemPath(std::string_view path) {
  if (path.empty()) return Error::PathNotFound;
  if (HasZero(path)) return Error::InvalidName;
  return NativePath(path);
}

void Descriptor::Close() {
  if (*this) close(Detach());
}

}  // namespace Os
