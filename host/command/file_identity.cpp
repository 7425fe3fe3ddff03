/*
 * Asks the system what a descriptor or a name leads to, and tells in words whether a file is still
 * as it was at an earlier look. The lookups by descriptor and by name end in the same conversion,
 * so a state got one way can be compared with a state got the other way.
 */
#include "host/command/file_identity.h"

#include <sys/stat.h>

namespace Host {
namespace {

// A failed call gives nothing and leaves errno alone, so a caller can still read why.
std::optional<FileState> StateIn(int result, const struct stat& status) {
  if (result != 0) return std::nullopt;
  constexpr int64_t kNsPerSecond = 1'000'000'000;
  return FileState{{status.st_dev, status.st_ino},
                   S_ISFIFO(status.st_mode),
                   status.st_size,
                   status.st_mtim.tv_sec * kNsPerSecond + status.st_mtim.tv_nsec};
}

std::optional<FileIdentity> IdentityIn(const std::optional<FileState>& state) {
  return state ? std::optional(state->identity) : std::nullopt;
}

}  // namespace

std::optional<FileIdentity> FileIdentity::Of(int descriptor) { return IdentityIn(FileState::Of(descriptor)); }

std::optional<FileIdentity> FileIdentity::Named(const std::filesystem::path& file) {
  return IdentityIn(FileState::Named(file));
}

std::optional<FileState> FileState::Of(int descriptor) {
  struct stat status = {};
  return StateIn(fstat(descriptor, &status), status);
}

std::optional<FileState> FileState::Named(const std::filesystem::path& file) {
  struct stat status = {};
  return StateIn(stat(file.c_str(), &status), status);
}

// Identity comes first, since size and time mean nothing across two files. A FIFO stops there,
// because its size and time move with ordinary use.
std::string FileState::ChangeSince(const FileState& before) const {
  if (identity != before.identity || fifo != before.fifo) return "its name leads to another file now";
  if (fifo) return "";
  if (size != before.size) {
    return "its size went from " + std::to_string(before.size) + " to " + std::to_string(size) + " bytes";
  }
  // A touch moves it as a write does, and the bytes are not compared.
  if (modifiedNs != before.modifiedNs) return "its time of last change moved";
  return "";
}

}  // namespace Host
