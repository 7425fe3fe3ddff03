#pragma once

#include <filesystem>

namespace Host {

struct Options {
  std::filesystem::path profile;
  std::filesystem::path output;
  std::filesystem::path input;  // empty for the generated clip
  int passes = 1;
  int threads = 1;
};

// Returns only when the file is complete. A profile that asks for what the host cannot read is a BadProfile, before
// anything is written.
void Export(const Options& options);

}  // namespace Host
