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

// Returns only when the file is complete.
void Export(const Options& options);

}  // namespace Host
