// What the files of this layer share. Not for its users.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

#include "os/error.h"

namespace Os {

Error ErrorFromErrno(int number);
inline Error LastError() { return ErrorFromErrno(errno); }

// The same after a call on `path`, telling a missing file from a missing folder.
Error LastError(const std::string& path);

// The system would read such a text only up to the zero, and so act on another name than the one given.
inline bool HasZero(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The path to hand to the system.
Result<std::string> SystemPath(std::string_view path);

// Makes a system call again for as long as a signal interrupts it.
template <typename Call>
auto Uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Closes a descriptor whose closing cannot lose anything.
class Descriptor {
 public:
  explicit Descriptor(int number) : number_(number) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  explicit operator bool() const { return number_ >= 0; }
  int Get() const { return number_; }
  int Detach() { return std::exchange(number_, -1); }
  void Close();

 private:
  int number_;
};

}  // namespace Os
