#include "host/command/picture_sequence.h"

#include <unistd.h>

#include <array>

namespace Host {

bool IsReadByName(const std::string& name) {
  // What FFmpeg asks of a name before it would open it.
  AVProbeData byName = {};
  byName.filename = name.c_str();
  int score = AVPROBE_SCORE_RETRY;
  return av_probe_input_format2(&byName, 0, &score) != nullptr;
}

std::vector<SourceFile> FilesOfSequence(const std::string& pattern) {
  const auto nameOf = [&](int number) {
    std::array<char, 4096> name{};
    const bool named = av_get_frame_filename2(name.data(), name.size(), pattern.c_str(), number, 0) >= 0;
    return named ? std::string(name.data()) : std::string();
  };
  const auto exists = [&](int number) {
    const std::string name = nameOf(number);
    return !name.empty() && access(name.c_str(), R_OK) == 0;
  };

  // The demuxer starts at the first of the numbers 0 to 4 that names a file. From the last file that it has found, it
  // takes steps of 1, 2, 4 and on while each lands on a file, and goes on from the last of them.
  constexpr int kFirstNumbers = 5;
  constexpr int kLongestStep = 1 << 29;
  int first = 0;
  while (first < kFirstNumbers && !exists(first)) ++first;
  if (first == kFirstNumbers) return {};
  int last = first;
  for (;;) {
    int step = 0;
    while (step < kLongestStep && exists(last + (step == 0 ? 1 : 2 * step))) step = step == 0 ? 1 : 2 * step;
    if (step == 0) break;
    last += step;
  }

  std::vector<SourceFile> files;
  for (int number = first; number <= last; ++number) {
    const std::string name = nameOf(number);
    if (const std::optional<FileState> state = FileState::Named(name)) files.push_back({name, *state});
  }
  return files;
}

}  // namespace Host
