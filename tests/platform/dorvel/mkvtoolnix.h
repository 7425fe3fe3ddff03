// A second opinion on a Matroska file, from a reader that shares no code with FFmpeg's.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace Testing {

// What stands between each `before` and the next `after`.
inline std::vector<std::string> TextsBetween(const std::string& text, const std::string& before,
                                             const std::string& after) {
  std::vector<std::string> found;
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at)) {
    at += before.size();
    found.push_back(text.substr(at, text.find(after, at) - at));
  }
  return found;
}

// mkvmerge reads all of the file, finds that many tracks which it knows, and warns of nothing.
inline testing::AssertionResult MkvmergeAccepts(const std::string& file, size_t tracks) {
  const CommandResult result = RunCommand({"env", "LC_ALL=C.UTF-8", "mkvmerge", "-o", file + ".again.mkv", file});
  const size_t found = TextsBetween(result.out, " output module", "\n").size();
  if (result.exitCode == 0 && found == tracks) return testing::AssertionSuccess();
  return testing::AssertionFailure() << result.out << result.err;
}

// mkvinfo's listing of every element, in lines like "|  + Label: value at position".
class MkvListing {
 public:
  explicit MkvListing(const std::string& file)
      : text_(RunCommand({"env", "LC_ALL=C.UTF-8", "mkvinfo", "--all", "--positions", file}).out) {}

  std::vector<std::string> ValuesOf(const std::string& label) const {
    return TextsBetween(text_, "+ " + label + ": ", " at ");
  }

  uint64_t PositionOf(const std::string& label) const {
    return std::stoull(TextsBetween(text_, "+ " + label + " at ", "\n").at(0));
  }

  // The track number of each block.
  std::vector<std::string> BlockTracks() const { return TextsBetween(text_, "track number ", ","); }

 private:
  std::string text_;
};

}  // namespace Testing
