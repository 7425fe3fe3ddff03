// What the command tells its user.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "host/command/output.h"
#include "host/command/tracks.h"

namespace Host {

// A line on standard error that follows one pass and is wiped at its end. Only a terminal gets it.
class Progress {
 public:
  // `duration` is 0 when it is not known.
  Progress(int pass, int passes, int64_t duration);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  void Reach(int64_t time);

 private:
  bool terminal_;
  std::string label_;
  int64_t duration_;
  int64_t shownSeconds_ = -1;
};

// Of something that does not fail the export.
void Warn(const std::string& text);

// A line for each stream.
std::string DescribeStreams(std::span<const Track> tracks, const Output& output);

// On the standard output, or on standard error where `file` is the standard output under any name, such as /dev/stdout:
// nothing else may go into the file.
void ShowStatistics(const std::string& text, const std::filesystem::path& file);

}  // namespace Host
