#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "host/command/av.h"
#include "host/command/file_identity.h"

namespace Host {

// Where the packets come from. A source is read once, from its start to its end.
class Source {
 public:
  virtual ~Source() = default;

  // The next packet, with times in its stream's unit. False at the end.
  virtual bool Read(AVPacket& packet) = 0;
  // The stream that has `ordinal` others of its kind before it, or null. All are looked up before the first Read.
  virtual AVStream* Find(AVMediaType kind, int ordinal);

  std::span<AVStream*> Streams() const { return {format_->streams, format_->nb_streams}; }
  // In pictures per second.
  AVRational FrameRate(AVStream& stream) const;
  // The time from the start to the end, or 0 when it is not known.
  int64_t Duration() const;
  // Whether the container allows its clock to jump, as broadcasts and discs do.
  bool ClockMayJump() const;
  // The file that it reads as it was opened, if it reads one.
  virtual std::optional<FileState> State() const { return std::nullopt; }
  // Whether the stream's packets are where the source can't go back to: its index came after them, through a pipe.
  bool HasPassedItsPackets(const AVStream& stream) const;

  // Damage does not stop the export, which saves what can be saved, but it does fail it. The first report is kept.
  // Any thread may report.
  void ReportDamage(const std::string& what);
  void FailIfDamaged() const;
  // What was reported, or nothing.
  std::string Damage() const;

 protected:
  AvPtr<AVFormatContext> format_;

 private:
  mutable std::mutex mutex_;
  std::string damage_;
};

// A second pass gives `previous`, the state of the file that the first pass read, and the file is refused before a byte
// of it is read unless it is still that file.
std::unique_ptr<Source> OpenFile(const std::filesystem::path& file, const std::optional<FileState>& previous);

// Five seconds of moving picture and tone.
std::unique_ptr<Source> GenerateClip();

}  // namespace Host
