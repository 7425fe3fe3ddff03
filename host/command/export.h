#pragma once

#include <filesystem>
#include <optional>

namespace Host {

struct Options {
  std::filesystem::path profile;
  std::filesystem::path output;
  std::optional<int> outputDescriptor;  // that the command was started with, which `output` names
  std::filesystem::path input;          // empty for the generated clip
  int passes = 1;
  int threads = 1;
};

// Returns only when the file is complete. A profile that asks for what the host cannot read is a BadProfile, before
// anything is written. An output that is a file of the program is a BadUsage.
void Export(const Options& options);

}  // namespace Host
