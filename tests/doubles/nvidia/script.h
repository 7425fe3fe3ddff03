// How a test steers and watches the fakes of NVIDIA's libraries: through the environment, which outlives their loading.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace NvidiaDouble {

// One thing to do out of the ordinary. It is the name of a call that fails, or
//   "get N", "set N"  reading or writing parameter N fails
//   "refuse N"        NVEncodeFrame fails for picture N, counted from 0
//   "swallow N"       picture N never comes back
//   "inflate N"       picture N is reported as larger than the output buffer
//   "pad N"           picture N is padded to half the output buffer
//   "idr N"           picture N starts a new group, as at a scene cut
inline constexpr const char* kQuirkVariable = "KAVRIN_NVIDIA_QUIRK";
// A file that gets a line for each call.
inline constexpr const char* kLogVariable = "KAVRIN_NVIDIA_LOG";
// The name of the first CUDA device.
inline constexpr const char* kDeviceVariable = "KAVRIN_NVIDIA_DEVICE";

inline constexpr int kFailure = static_cast<int>(0x80004005);

inline std::string Setting(const char* variable, const char* otherwise = "") {
  const char* value = std::getenv(variable);
  return value ? value : otherwise;
}

// Logs a call, and gives the result that it is to have.
inline int Answer(const std::string& call, const std::string& arguments = "") {
  if (const std::string log = Setting(kLogVariable); !log.empty()) {
    std::ofstream(log, std::ios::app) << call << (arguments.empty() ? "" : ": ") << arguments << '\n';
  }
  return Setting(kQuirkVariable) == call ? kFailure : 0;
}

}  // namespace NvidiaDouble
