// Why the system refused. The values are Windows error numbers, because Kavrin's messages carry them.
#pragma once

#include <cstdint>
#include <utility>

namespace Os {

enum class Error : uint32_t {
  None = 0,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  NotEnoughMemory = 8,
  NoMoreFiles = 18,
  WriteProtected = 19,
  GeneralFailure = 31,
  SharingViolation = 32,
  EndOfFile = 38,
  NotSupported = 50,
  InvalidParameter = 87,
  BrokenPipe = 109,
  DiskFull = 112,
  InvalidName = 123,
  ModuleNotFound = 126,
  NegativeSeek = 131,
  SeekOnDevice = 132,
  AlreadyExists = 183,
  VariableNotFound = 203,
  FileTooLarge = 223,
  EmptyFile = 1006,
  DeviceFailure = 1117,
};

// A value, or the reason why there is none.
template <typename T>
struct [[nodiscard]] Result {
  Result(T result) : value(std::move(result)) {}
  Result(Error reason) : error(reason) {}
  explicit operator bool() const { return error == Error::None; }

  T value{};
  Error error = Error::None;
};

}  // namespace Os
