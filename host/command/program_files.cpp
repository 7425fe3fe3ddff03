#include "host/command/program_files.h"

#include <sys/stat.h>
#include <fstream>
#include <set>
#include <string>

namespace Host {
namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const std::filesystem::path& file) {
  struct stat status = {};
  if (stat(file.c_str(), &status) != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino};
}

// The last field of each line of /proc/self/maps names what is mapped there. Its device and inode would not do: on
// some file systems they are not what stat gives.
std::optional<std::filesystem::path> MappedFileThatIs(const Identity& wanted) {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> seen;
  for (std::string line; std::getline(maps, line);) {
    const size_t path = line.find('/');
    if (path == std::string::npos || !seen.insert(line.substr(path)).second) continue;
    if (IdentityOf(line.substr(path)) == wanted) return line.substr(path);
  }
  return std::nullopt;
}

bool MayBeLoadedOrRead(const std::filesystem::path& entry, bool inCompressorFolder) {
  const std::string name = entry.filename();
  return inCompressorFolder || name == "subpicture.bits" || (name.starts_with("lib") && name.ends_with(".so"));
}

std::optional<std::filesystem::path> ShippedFileThatIs(const Identity& wanted, const std::filesystem::path& folder) {
  for (const bool compressors : {false, true}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(compressors ? folder / "vfw" : folder, error)) {
      if (MayBeLoadedOrRead(entry.path(), compressors) && IdentityOf(entry.path()) == wanted) return entry.path();
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> ProgramFileThatIs(const std::filesystem::path& file,
                                                       const std::filesystem::path& programFolder) {
  const std::optional<Identity> identity = IdentityOf(file);
  if (!identity) return std::nullopt;
  if (auto mapped = MappedFileThatIs(*identity)) return mapped;
  return ShippedFileThatIs(*identity, programFolder);
}

}  // namespace Host
