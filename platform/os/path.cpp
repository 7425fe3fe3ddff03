#include "os/path.h"

#include <algorithm>
#include <filesystem>

#include "os/posix.h"

namespace Os {

std::string NativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

Result<std::string> AbsolutePath(std::string_view path) {
  const auto native = SystemPath(path);
  if (!native) return native.error;

  std::error_code error;
  std::string absolute = std::filesystem::absolute(native.value, error).lexically_normal();
  if (error) return ErrorFromErrno(error.value());

  // "a/b/.." names the folder "a", not a nameless thing inside it.
  if (absolute.size() > 1 && absolute.ends_with('/') && !native.value.ends_with('/')) absolute.pop_back();
  return absolute;
}

}  // namespace Os
