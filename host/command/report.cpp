/*
 * Formats and prints what the user sees during and after an export. Progress and warnings share
 * standard error, and on a terminal both begin by wiping the current line, so a warning replaces
 * the progress text, which returns at its next update. Statistics are built as text first and
 * printed separately.
 */
#include "host/command/report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iomanip>
#include <iostream>
#include <sstream>

namespace Host {
namespace {

constexpr const char* kWipeLine = "\r\033[K";

bool OnTerminal() { return isatty(STDERR_FILENO) != 0; }

// Device and inode are compared, so any name of the file matches. If either lookup fails, the
// answer is false.
bool IsStandardOutput(const std::filesystem::path& file) {
  struct stat output = {};
  struct stat named = {};
  return fstat(STDOUT_FILENO, &output) == 0 && stat(file.c_str(), &named) == 0 && output.st_dev == named.st_dev &&
         output.st_ino == named.st_ino;
}

}  // namespace

Progress::Progress(int pass, int passes, int64_t duration)
    : terminal_(OnTerminal()),
      label_(passes == 1 ? "Exporting" : "Pass " + std::to_string(pass) + " of " + std::to_string(passes)),
      duration_(duration) {}

Progress::~Progress() {
  if (terminal_) std::cerr << kWipeLine;
}

void Progress::Reach(int64_t time) {
  // Redraws only when a later whole second is reached. Starting from -1 lets time 0 draw as well.
  if (!terminal_ || time / kSecond <= shownSeconds_) return;
  shownSeconds_ = time / kSecond;
  // The total is rounded up, so 10.2 s shows as 11. It is left out when the duration is unknown or
  // already reached.
  const std::string total = duration_ > time ? " of " + std::to_string((duration_ + kSecond - 1) / kSecond) : "";
  std::cerr << kWipeLine + label_ + ": " + std::to_string(shownSeconds_) + total + " s";
}

void Warn(const std::string& text) {
  std::cerr << (OnTerminal() ? kWipeLine : "") << "kavrin-export: warning: " << text << '\n';
}

std::string DescribeStreams(std::span<const Track> tracks, const Output& output) {
  std::ostringstream lines;
  for (const Track& track : tracks) {
    const AVCodecParameters& input = *track.input->codecpar;
    const Output::Statistics statistics = output.StatisticsOf(track.number);
    lines << "Stream " << track.number << ": " << av_get_media_type_string(input.codec_type) << ", "
          << (track.copied ? "copied " : "")
          << (track.copied ? avcodec_get_name(input.codec_id) : output.Stream(track.number).encoderName) << ", "
          << statistics.bytes << " bytes, " << std::fixed << std::setprecision(2) << statistics.elapsedMs / 1000.0
          << " s\n";
  }
  return lines.str();
}

void ShowStatistics(const std::string& text, const std::filesystem::path& file) {
  (IsStandardOutput(file) ? std::cerr : std::cout) << text;
}

}  // namespace Host
