#pragma once

#include <filesystem>
#include <stdexcept>

namespace Host {

struct Options {
  std::filesystem::path profile;
  std::filesystem::path output;
  std::filesystem::path input;  // empty for the generated clip
  int passes = 1;
  int threads = 1;
};

// The command's words ask for what it must not do, found once the module has loaded and before anything is written.
struct BadUsage : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Returns only when the file is complete. A profile that asks for what the host cannot read is a BadProfile, before
// anything is written. An output that is a file of the program is a BadUsage.
void Export(const Options& options);

}  // namespace Host
