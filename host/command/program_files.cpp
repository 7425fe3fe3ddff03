/*
 * Tells whether a file belongs to the running program by comparing identities and not paths, so
 * another name for the same file is still recognised. The process's mappings are searched first,
 * then the program folder and its vfw subfolder, and the first match gives the path to report.
 */
#include "host/command/program_files.h"

#include <fstream>
#include <set>
#include <string>

namespace Host {
namespace {

bool IsSameFile(const std::filesystem::path& one, const FileIdentity& other) {
  return FileIdentity::Named(one) == other;
}

// The last field of each line of /proc/self/maps names what is mapped there. Its device and inode would not do: on
// some file systems they are not what stat gives.
std::optional<std::filesystem::path> MappedFileThatIs(const FileIdentity& file) {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> seen;
  for (std::string line; std::getline(maps, line);) {
    const size_t path = line.find('/');
    // Lines without a slash, such as the heap's, name no file. A library usually has several
    // mappings, so each path is compared only once.
    if (path == std::string::npos || !seen.insert(line.substr(path)).second) continue;
    if (IsSameFile(line.substr(path), file)) return line.substr(path);
  }
  return std::nullopt;
}

// Outside the compressor folder the name must end in .so, so libx.so matches and libx.so.1 does
// not.
bool MayBeLoadedOrRead(const std::filesystem::path& entry, bool inCompressorFolder) {
  const std::string name = entry.filename();
  return inCompressorFolder || name == "subpicture.bits" || (name.starts_with("lib") && name.ends_with(".so"));
}

std::optional<std::filesystem::path> ShippedFileThatIs(const FileIdentity& file, const std::filesystem::path& folder) {
  for (const bool compressors : {false, true}) {
    std::error_code error;
    // With the error code, a folder that can't be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(compressors ? folder / "vfw" : folder, error)) {
      if (MayBeLoadedOrRead(entry.path(), compressors) && IsSameFile(entry.path(), file)) return entry.path();
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> ProgramFileThatIs(const FileIdentity& file,
                                                       const std::filesystem::path& programFolder) {
  if (auto mapped = MappedFileThatIs(file)) return mapped;
  return ShippedFileThatIs(file, programFolder);
}

}  // namespace Host
