#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "host/command/codec_log.h"
#include "host/command/output_file.h"
#include "host/frames.h"
#include "host/module.h"

namespace Host {

// Whether the export writes SRT: a file for each stream beside the one that it names, which the exporter opens itself.
bool IsSrt(Quenta::IProfile& profile);

// The file beside `output` that an export of `streams` streams would write, and that is `file` by whatever name, if
// there is one. Only SRT writes such files: one for each stream, named after the output and the stream's language.
std::optional<std::filesystem::path> SideFileThatIs(Quenta::IProfile& profile, const std::filesystem::path& output,
                                                    size_t streams, const std::filesystem::path& file);

// One export. Every call to the exporter is made here, and every error that it reports is thrown as a Failure, with
// what the host knows of its cause as the note: the system's word on the file, the codec library's lines on the stream
// that failed, the folder where the statistics could not go.
class Output {
 public:
  struct Statistics {
    int64_t bytes = 0;
    int32_t elapsedMs = 0;
  };

  Output(const Module& module, Quenta::IProfile& profile, Destination destination, int passes, int threads);

  const Quenta::StreamInfo& Stream(uint32_t stream) const { return info_->streams[stream]; }
  // Seconds per picture. A preset may have changed what the profile asked for.
  double PictureInterval(uint32_t stream) const;

  // What a copied stream needs before its first pass.
  void SetExtraData(uint32_t stream, std::span<const uint8_t> bytes);
  void SetAudioCopyParams(uint32_t stream, int32_t frameSize, int32_t blockAlign);

  void BeginPass();
  void Write(uint32_t stream, Picture& picture);
  void Write(uint32_t stream, AudioBlock& block);
  void Write(uint32_t stream, SubtitleEvent& event);
  void Write(uint32_t stream, Packet& packet);
  void EndPass();

  Statistics StatisticsOf(uint32_t stream) const;
  // The file is complete once this has returned.
  void Close();

 private:
  void OpenFile(Quenta::IProfile& profile, Destination destination);
  // Throws the module's failure, if it is one.
  void Check(bool succeeded) const;
  // Throws the module's failure with what the host knows of its cause, or with `otherwise` where it knows nothing.
  [[noreturn]] void Fail(const std::string& otherwise) const;
  std::string Cause(std::string_view message, const std::string& otherwise) const;
  // Names the stream whose encoder said it, as far as the exporter's description of each tells them apart.
  std::string Attribute(const CodecComplaint& complaint) const;

  int passes_;
  std::unique_ptr<OutputFile> file_;  // outlives the exporter, which may still write when it is released
  Owned<Quenta::IAVExporter> exporter_;
  const Quenta::OutputInfo* info_ = nullptr;
  Quenta::IMultiMuxer2* muxer_ = nullptr;
};

}  // namespace Host
