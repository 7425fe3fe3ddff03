#pragma once

#include <stdexcept>
#include <string>

#include "kavrin/errors.h"

namespace Host {

// Why the export failed: an error of the module's, or one of the host's own under the nearest of its codes.
struct Failure : std::runtime_error {
  Failure(int32_t errorCode, const std::string& message) : std::runtime_error(message), code(errorCode) {}

  int32_t code;
  // The host's own word on it, such as which name of the profile the module did not know; may be empty.
  std::string note;
};

// The command's words ask for what it must not do, found once the module has loaded and before anything is written.
struct BadUsage : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

}  // namespace Host
