#include "os/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "os/environment.h"
#include "os/posix.h"

namespace Os {

Result<std::vector<FolderEntry>> ListFolder(std::string_view path) {
  const auto native = SystemPath(path);
  if (!native) return native.error;

  std::vector<FolderEntry> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(native.value, error), end; entry != end; entry.increment(error)) {
    std::error_code deadLink;
    entries.push_back({entry->path().filename(), entry->is_directory(deadLink)});
  }
  if (error) return error == std::errc::no_such_file_or_directory ? Error::PathNotFound : ErrorFromErrno(error.value());

  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

bool Exists(std::string_view path) {
  const auto native = SystemPath(path);
  struct stat status {};
  return native && lstat(native.value.c_str(), &status) == 0;
}

bool IsFolder(std::string_view path) {
  const auto native = SystemPath(path);
  struct stat status {};
  return native && stat(native.value.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool CanCreateFilesIn(std::string_view folder) {
  return IsFolder(folder) && faccessat(AT_FDCWD, SystemPath(folder).value.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

Error CreateFolder(std::string_view path) {
  const auto native = SystemPath(path);
  if (!native) return native.error;
  if (mkdir(native.value.c_str(), 0777) == 0) return Error::None;
  return errno == ENOENT ? Error::PathNotFound : LastError();
}

std::string TemporaryFolder() {
  const auto chosen = GetVariable("TMPDIR");
  return chosen.value.empty() ? "/tmp" : chosen.value;
}

}  // namespace Os
