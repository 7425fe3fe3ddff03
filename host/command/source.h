#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/command/av.h"
#include "host/command/file_identity.h"

namespace Host {

// A file that a source reads, by the name that it opened it by, as it was then.
struct SourceFile {
  std::string name;
  FileState state;
};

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
  // The files that it reads, as they were when it was opened: its file, each picture of a numbered sequence, or none.
  virtual std::vector<SourceFile> Files() const { return {}; }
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

// What the file is, "a pipe" or "a socket", where it can be read only once; else nothing.
std::string ReadableOnce(const std::filesystem::path& file);

// A second pass gives `previous`, the files that the first pass read, and the input is refused before a byte of it is
// read unless they are still those files.
std::unique_ptr<Source> OpenFile(const std::filesystem::path& file, std::span<const SourceFile> previous);

// Five seconds of moving picture and tone.
std::unique_ptr<Source> GenerateClip();

}  // namespace Host
