// Files as the system knows them, whatever they are called, and the descriptors that the host opens itself.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace Host {

// A file by its device and inode: the same by every name, and another one as soon as a name points elsewhere.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FileIdentity&) const = default;

  // Nothing where there is no such file.
  static std::optional<FileIdentity> Of(int descriptor);
  static std::optional<FileIdentity> Named(const std::filesystem::path& file);
};

// A file as it was when it was read. It is read again as it was while it is the same file, and a file that is no FIFO
// also keeps its size and its time of change.
struct FileState {
  FileIdentity identity;
  bool fifo = false;
  int64_t size = 0;
  int64_t modifiedNs = 0;

  static std::optional<FileState> Of(int descriptor);
  static std::optional<FileState> Named(const std::filesystem::path& file);
  // What is no longer as it was `before`, in words, or nothing.
  std::string ChangeSince(const FileState& before) const;
};

// A descriptor that the host opened, closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }

  int Get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }
  // For a caller that closes it and wants to know how that went.
  int Release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
};

}  // namespace Host
