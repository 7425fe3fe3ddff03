#include "varnebased/sysutils/directories.h"

#include <memory>
#include <vector>

#include "os/folder.h"
#include "os/path.h"
#include "varnebased/sysutils/os_error.h"
#include "varnebased/sysutils/paths.h"
#include "varnebased/sysutils/strings.h"

namespace VarneBased {

struct CFindHandle {
  std::string directory;
  std::vector<Os::FolderEntry> entries;
  size_t current = 0;
};

namespace {

constexpr int kMaxNumberedNames = 40000;

std::vector<Os::FolderEntry> FindEntries(const std::string& directory, const std::string& pattern) {
  if (pattern.find_first_of("*?") != std::string::npos) {
    auto entries = Os::ListFolder(directory).value;
    // By long custom "*.*" is every name, also one without a dot.
    if (pattern != "*.*") std::erase_if(entries, [&](const auto& one) { return !wildcard_match(one.name, pattern); });
    return entries;
  }
  const std::string path = directory + pattern;
  if (pattern.empty() || pattern == "." || pattern == ".." || !Os::Exists(path)) return {};
  return {{pattern, Os::IsFolder(path)}};
}

const Os::FolderEntry& CurrentEntry(const CFindHandle& search) { return search.entries[search.current]; }

}  // namespace

bool file_exists(const char* fileName) {
  return Boundary(false, [&] {
    ClearError();
    const char* name = &Require(fileName);
    find_close(find_first(extract_file_path(name).c_str(), extract_file_name(name).c_str()));
    return true;
  });
}

bool directory_exists(const char* path) {
  return Boundary(false, [&] {
    ClearError();
    return Os::IsFolder(&Require(path));
  });
}

void create_directory(const char* path) {
  const std::string whole = &Require(path);
  std::string folder = whole.find_first_of(Os::kSeparators) == 0 ? "/" : "";
  for (const std::string& piece : split(whole, Os::kSeparators)) {
    folder += piece + '/';
    // Any other refusal may only mean that this step exists already.
    const Os::Error error = Os::CreateFolder(folder);
    if (error == Os::Error::PathNotFound || error == Os::Error::InvalidName) break;
  }
  if (!directory_exists(path)) Raise(errUnexpected, "Can't create directory, DirName = " + whole);
}

std::string make_unique_file_name(std::string_view fileName) {
  std::string candidate = expand_path(fileName);
  const std::string stem = change_file_ext(candidate, "");
  const std::string extension = extract_file_ext(fileName);
  for (int number = 0; number < kMaxNumberedNames && file_exists(candidate.c_str()); ++number) {
    candidate = format_string("%s_%d%s", stem.c_str(), number, extension.c_str());
  }
  ClearError();
  return candidate;
}

CFindHandle* find_first(const char* folder, const char* pattern) {
  if (!folder || !pattern) Raise(errBadPointer, "File path or pattern can't not be null");
  auto search = std::make_unique<CFindHandle>();
  search->directory = include_trailing_backslash(expand_path(folder));
  search->entries = FindEntries(search->directory, pattern);
  if (search->entries.empty()) Raise(errNotFound, "No file can be found, path = " + search->directory);
  return search.release();
}

bool find_next(CFindHandle* search) {
  return Boundary(false, [&] {
    CFindHandle& found = Require(search);
    if (found.current + 1 == found.entries.size()) {
      RaiseOsError(errNoMoreFiles, "find_next error", Os::Error::NoMoreFiles);
    }
    ++found.current;
    return true;
  });
}

bool find_is_directory(const CFindHandle* search) { return CurrentEntry(Require(search)).isFolder; }

std::string find_get_file_name(const CFindHandle* search) {
  const CFindHandle& found = Require(search);
  return found.directory + CurrentEntry(found).name;
}

void find_close(CFindHandle* search) { delete search; }

}  // namespace VarneBased
