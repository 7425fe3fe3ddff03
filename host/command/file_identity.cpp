#include "host/command/file_identity.h"

#include <sys/stat.h>

namespace Host {
namespace {

std::optional<FileIdentity> IdentityIn(int result, const struct stat& status) {
  if (result != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

std::optional<FileIdentity> FileIdentity::Of(int descriptor) {
  struct stat status = {};
  return IdentityIn(fstat(descriptor, &status), status);
}

std::optional<FileIdentity> FileIdentity::Named(const std::filesystem::path& file) {
  struct stat status = {};
  return IdentityIn(stat(file.c_str(), &status), status);
}

}  // namespace Host
