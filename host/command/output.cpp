#include "host/command/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/command/failure.h"
#include "host/command/stop_signals.h"

namespace Host {
namespace {

using Quenta::MediaType;

// The module keeps the statistics of a first pass in the system's folder for temporary files.
std::string TroubleWithTheTemporaryFolder() {
  const char* variable = std::getenv("TMPDIR");
  const bool chosen = variable != nullptr && *variable != '\0';
  const std::string folder = chosen ? variable : "/tmp";
  struct stat status = {};
  int error = 0;
  if (stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    error = ENOTDIR;
  } else if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = errno;
  }
  if (error == 0) return "";
  return "the first pass keeps its statistics in " + std::string(chosen ? "TMPDIR, " : "") + folder + ": " +
         std::strerror(error);
}

bool IsOfKind(const Quenta::StreamInfo& stream, AVMediaType kind) {
  switch (kind) {
    case AVMEDIA_TYPE_VIDEO: return stream.kind == MediaType::Video;
    case AVMEDIA_TYPE_AUDIO: return stream.kind == MediaType::Audio;
    case AVMEDIA_TYPE_SUBTITLE: return stream.kind == MediaType::Subtitle;
    default: return false;
  }
}

bool Fits(const Quenta::StreamInfo& stream, const CodecComplaint& complaint) {
  if (!IsOfKind(stream, complaint.kind)) return false;
  if (stream.kind == MediaType::Audio) {
    return static_cast<int>(stream.sampleRate) == complaint.sampleRate &&
           static_cast<int>(stream.channels) == complaint.channels;
  }
  if (stream.kind == MediaType::Video) {
    const AVRational interval = {static_cast<int>(stream.timeBase[0]), static_cast<int>(stream.timeBase[1])};
    return av_cmp_q(interval, complaint.timeBase) == 0;
  }
  return true;
}

// The number after "name: " on a line of the exporter's list of settings, if it has that line.
std::optional<int64_t> Setting(std::string_view settings, const std::string& name) {
  const size_t line = settings.find("\n" + name + ": ");
  if (line == std::string_view::npos) return std::nullopt;
  return std::strtoll(settings.data() + line + name.size() + 3, nullptr, 10);
}

// The codec library refuses a picture of no size before FFmpeg's encoder could say so, and lists the settings that it
// was given. FFmpeg's own check of the size says why.
std::optional<CodecComplaint> ComplainOfPictureSize(std::string_view settings) {
  // Video has the codec ids below the first of audio.
  constexpr int64_t kFirstAudioCodec = 0x10000;
  const std::optional<int64_t> codec = Setting(settings, "Codec ID");
  const std::optional<int64_t> width = Setting(settings, "width");
  const std::optional<int64_t> height = Setting(settings, "height");
  if (!codec || *codec <= 0 || *codec >= kFirstAudioCodec || !width || !height) return std::nullopt;
  const bool fits = *width > 0 && *height > 0 && *width <= INT_MAX && *height <= INT_MAX &&
                    av_image_check_size(static_cast<unsigned>(*width), static_cast<unsigned>(*height), 0, nullptr) >= 0;
  if (fits) return std::nullopt;

  AVRational interval = {0, 1};
  if (const size_t line = settings.find("\ntime_base: "); line != std::string_view::npos) {
    std::sscanf(settings.data() + line, "\ntime_base: %d/%d", &interval.num, &interval.den);
  }
  return CodecComplaint{"Picture size " + std::to_string(*width) + "x" + std::to_string(*height) + " is invalid",
                        AVMEDIA_TYPE_VIDEO, 0, 0, interval};
}

}  // namespace

bool IsSrt(Quenta::IProfile& profile) {
  const std::string_view format = profile.GetFormatParam()->GetFormatName();
  return format == "srt" || format == "srt_varne";
}

std::optional<std::filesystem::path> SideFileThatIs(Quenta::IProfile& profile, const std::filesystem::path& output,
                                                    size_t streams, const std::filesystem::path& file) {
  if (!IsSrt(profile)) return std::nullopt;
  // The files are "<output without its extension>_<stream from 1>_<language>.srt". The module spells the language as
  // its own table does, so any file of that form may be one of them.
  const std::string name = output.filename();
  const std::string stem = name.substr(0, name.rfind('.'));
  std::error_code error;
  const std::filesystem::path folder = output.has_parent_path() ? output.parent_path() : ".";
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string candidate = entry.path().filename();
    for (size_t stream = 1; stream <= streams; ++stream) {
      const std::string start = stem + "_" + std::to_string(stream) + "_";
      const bool named =
          candidate.starts_with(start) && candidate.size() >= start.size() + 4 && candidate.ends_with(".srt");
      if (named && std::filesystem::equivalent(entry.path(), file, error)) return entry.path();
    }
  }
  return std::nullopt;
}

Output::Output(const Module& module, Quenta::IProfile& profile, Destination destination, int passes, int threads)
    : passes_(passes), exporter_(module.CreateExporter()) {
  Check(exporter_ != nullptr);
  Check(exporter_->SetProfile(&profile));
  OpenFile(profile, std::move(destination));
  info_ = exporter_->GetOutputInfo();
  Check(info_ != nullptr);
  // Of the three muxers this is the one that takes any mix of streams, and gives statistics of copied ones.
  muxer_ = exporter_->DoMultiEncode();
  Check(muxer_ != nullptr);
  Check(muxer_->SetEncodingPass(passes));
  Check(muxer_->SetEncodingThreads(threads));
}

void Output::Check(bool succeeded) const {
  if (!succeeded) Fail("");
}

void Output::Fail(const std::string& otherwise) const {
  // Whatever fails once a stop has come is what the stop did.
  StopIfAsked();
  if (file_) {
    file_->ThrowWhyLeftAlone();
    // The module's word on it would be about a packet that it could not save.
    if (file_->HasLostItsReader()) throw Failure(errIO, file_->Trouble());
  }
  Failure failure(GetVarneException()->GetCode(), GetVarneException()->GetMessage());
  failure.note = Cause(failure.what(), otherwise);
  throw failure;
}

std::string Output::Cause(std::string_view message, const std::string& otherwise) const {
  std::vector<std::string> lines;
  const auto add = [&](const std::string& line) {
    if (!line.empty() && std::ranges::find(lines, line) == lines.end()) lines.push_back(line);
  };
  if (file_) add(file_->Trouble());
  for (const CodecComplaint& complaint : TakeCodecComplaints()) add(Attribute(complaint));
  if (lines.empty()) {
    if (const std::optional<CodecComplaint> size = ComplainOfPictureSize(message)) add(Attribute(*size));
  }
  if (lines.empty()) add(otherwise);
  std::string cause;
  for (const std::string& line : lines) cause += (cause.empty() ? "" : "\n") + line;
  return cause;
}

std::string Output::Attribute(const CodecComplaint& complaint) const {
  if (complaint.kind == AVMEDIA_TYPE_UNKNOWN) return complaint.text;
  const std::string kind = av_get_media_type_string(complaint.kind);
  std::string streams;
  for (uint32_t stream = 0; info_ != nullptr && stream < info_->streamCount; ++stream) {
    if (Fits(info_->streams[stream], complaint)) streams += (streams.empty() ? "" : " or ") + std::to_string(stream);
  }
  if (streams.empty()) return "the " + kind + " encoder: " + complaint.text;
  return "stream " + streams + " (" + kind + "): " + complaint.text;
}

void Output::OpenFile(Quenta::IProfile& profile, Destination destination) {
  // The SRT writer names its files after the one that the exporter opens itself, by its name.
  if (IsSrt(profile)) {
    RefuseAsItStands(destination);
    Check(exporter_->Open(destination.file.c_str()));
    return;
  }
  file_ = std::make_unique<OutputFile>(std::move(destination));
  Check(exporter_->OpenStream(file_.get()));
}

double Output::PictureInterval(uint32_t stream) const {
  return static_cast<double>(Stream(stream).timeBase[0]) / Stream(stream).timeBase[1];
}

void Output::SetExtraData(uint32_t stream, std::span<const uint8_t> bytes) {
  Check(muxer_->SetStreamExtraData(stream, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

void Output::SetAudioCopyParams(uint32_t stream, int32_t frameSize, int32_t blockAlign) {
  const int32_t values[] = {frameSize, blockAlign};
  Check(muxer_->SetAudioCopyParams(stream, values));
}

void Output::BeginPass() {
  // What was said before is no cause of what fails now.
  TakeCodecComplaints();
  // Each pass of two opens a file of statistics for an H.264 encoder as it begins, and the module says only that it
  // could not.
  if (!muxer_->BeginWriting()) Fail(passes_ > 1 ? TroubleWithTheTemporaryFolder() : "");
}

void Output::Write(uint32_t stream, Picture& picture) {
  Check(muxer_->WriteFrame(stream, false, MediaType::Video, static_cast<Quenta::IRawVideoFrame*>(&picture)));
}

void Output::Write(uint32_t stream, AudioBlock& block) {
  Check(muxer_->WriteFrame(stream, false, MediaType::Audio, static_cast<Quenta::IRawAudioFrame*>(&block)));
}

void Output::Write(uint32_t stream, SubtitleEvent& event) {
  GetVarneException()->Reset();
  Check(muxer_->WriteFrame(stream, false, MediaType::Subtitle, static_cast<Quenta::IRawSubTitleFrame*>(&event)));
  // The write succeeds all the same, with an empty cue.
  Check(GetVarneException()->GetCode() != errUnsupportedLanguage);
}

void Output::Write(uint32_t stream, Packet& packet) {
  Check(muxer_->WriteFrame(stream, true, Stream(stream).kind, static_cast<Quenta::ICompressedFrame*>(&packet)));
}

void Output::EndPass() { Check(muxer_->EndWriting()); }

Output::Statistics Output::StatisticsOf(uint32_t stream) const {
  Statistics statistics;
  Check(muxer_->GetStreamStatistics(stream, &statistics.bytes, &statistics.elapsedMs));
  return statistics;
}

void Output::Close() {
  GetVarneException()->Reset();
  exporter_->Close();
  Check(GetVarneException()->GetCode() == 0);
  if (file_) file_->Finish();
}

}  // namespace Host
