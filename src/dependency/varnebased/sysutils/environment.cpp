#include "varnebased/sysutils/environment.h"

#include <algorithm>

#include "os/environment.h"
#include "os/path.h"
#include "varnebased/sysutils/modules.h"
#include "varnebased/sysutils/os_error.h"
#include "varnebased/sysutils/paths.h"
#include "varnebased/sysutils/strings.h"

namespace VarneBased {
namespace {

std::string ValueOrEmpty(std::string_view name) {
  std::string value;
  get_environment_variable(name, value);
  return value;
}

// Never makes an empty entry, which would put the current directory on the search path.
bool ExtendSearchPath(std::string searchPath, std::string_view folder) {
  if (folder.empty()) return true;
  if (!searchPath.empty()) searchPath += Os::kSearchPathSeparator;
  return set_environment_variable(Os::kSearchPathVariable, searchPath.append(folder));
}

}  // namespace

bool set_environment_variable(std::string_view name, std::string_view value) {
  return Boundary(false, [&] {
    const Os::Error error = Os::SetVariable(name, value);
    if (error != Os::Error::None) RaiseOsError(errUnexpected, "set_environment_variable error", error);
    ClearError();
    return true;
  });
}

bool get_environment_variable(std::string_view name, std::string& value) {
  return Boundary(false, [&] {
    const auto found = Os::GetVariable(name);
    if (!found) RaiseOsError(errNotFound, "get_environment_variable error, name = " + std::string(name), found.error);
    value = found.value;
    return true;
  });
}

bool delete_environment_variable(std::string_view name) {
  return Boundary(false, [&] {
    const Os::Error error = Os::DeleteVariable(name);
    if (error != Os::Error::None) RaiseOsError(errNotFound, "delete_environment_variable error", error);
    ClearError();
    return true;
  });
}

std::string get_home_directory() {
  std::string home = ValueOrEmpty("HOMEDRIVE");
  home += ValueOrEmpty("HOMEPATH");
  if (home.empty()) home = ValueOrEmpty("userProfile");
  return home.empty() ? ValueOrEmpty(Os::kHomeVariable) : home;
}

void add_search_path(std::string_view directory) {
  const std::string folder = Os::NativePath(directory);
  const std::string searchPath = ValueOrEmpty(Os::kSearchPathVariable);
  const auto entries = split(searchPath, Os::kSearchPathSeparator);
  if (std::find(entries.begin(), entries.end(), folder) == entries.end()) ExtendSearchPath(searchPath, folder);
}

bool add_app_directory_to_path() {
  std::string executable;
  if (!get_module_file_name(executable, nullptr)) return false;
  const std::string folder = trim_right(extract_file_path(executable), Os::kSeparators);
  const std::string searchPath = ValueOrEmpty(Os::kSearchPathVariable);
  return searchPath.find(folder) != std::string::npos || ExtendSearchPath(searchPath, folder);
}

int32_t get_processor_count() {
  const int32_t count = str_to_int(ValueOrEmpty("NUMBER_OF_PROCESSORS"));
  return count == 0 ? 1 : count;
}

}  // namespace VarneBased
