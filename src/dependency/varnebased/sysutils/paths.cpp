#include "varnebased/sysutils/paths.h"

#include "os/path.h"
#include "varnebased/exception.h"
#include "varnebased/sysutils/text.h"

namespace VarneBased {
namespace {

std::string_view Extension(std::string_view path) {
  const std::string_view name = Os::NamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

std::string expand_path(std::string_view path) {
  const auto absolute = Os::AbsolutePath(path);
  if (!absolute) Raise(errUnexpected, "Can't expand path");
  return absolute.value;
}

std::string extract_file_path(std::string_view path) {
  const auto absolute = Os::AbsolutePath(path);
  if (!absolute) Raise(errUnexpected, "Can't detect file name length");
  return std::string(Os::FolderPart(absolute.value));
}

std::string extract_file_name(std::string_view path) {
  return Boundary({}, [&] {
    const auto absolute = Os::AbsolutePath(path);
    if (!absolute) {
      Raise(errUnexpected, "Can't detect file name length, file name = " + utf8_to_ansi(std::string(path).c_str()));
    }
    return std::string(Os::NamePart(absolute.value));
  });
}

std::string extract_file_ext(std::string_view path) { return std::string(Extension(path)); }

std::string change_file_ext(std::string_view path, std::string_view newExt) {
  path.remove_suffix(Extension(path).size());
  return std::string(path).append(newExt);
}

std::string include_trailing_backslash(std::string_view path) {
  if (!path.empty() && Os::NamePart(path).empty()) path.remove_suffix(1);
  return std::string(path) + Os::kSeparator;
}

std::string& combine_path(std::string& path, std::string_view name, bool trailingSeparator) {
  path = include_trailing_backslash(path).append(name);
  if (trailingSeparator) path = include_trailing_backslash(path);
  return path;
}

}  // namespace VarneBased
