#include "host/command/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/command/failure.h"

namespace Host {
namespace {

using Quenta::MediaType;

// The module keeps the statistics of a first pass in the system's folder for temporary files, and says only that it
// could not.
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
    return static_cast<int>(stream.timeBase[0]) == complaint.timeBase.num &&
           static_cast<int>(stream.timeBase[1]) == complaint.timeBase.den;
  }
  return true;
}

bool IsSrt(Quenta::IProfile& profile) {
  const std::string_view format = profile.GetFormatParam()->GetFormatName();
  return format == "srt" || format == "srt_varne";
}

}  // namespace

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

Output::Output(const Module& module, Quenta::IProfile& profile, const std::filesystem::path& file, int passes,
               int threads)
    : passes_(passes), exporter_(module.CreateExporter()) {
  Check(exporter_ != nullptr);
  Check(exporter_->SetProfile(&profile));
  OpenFile(profile, file);
  info_ = exporter_->GetOutputInfo();
  Check(info_ != nullptr);
  // Of the three muxers this is the one that takes any mix of streams, and gives statistics of copied ones.
  muxer_ = exporter_->DoMultiEncode();
  Check(muxer_ != nullptr);
  Check(muxer_->SetEncodingPass(passes));
  Check(muxer_->SetEncodingThreads(threads));
}

void Output::Check(bool succeeded) const {
  if (succeeded) return;
  // The module's word on it would be about a packet that it could not save.
  if (file_ && file_->HasLostItsReader()) throw Failure(errIO, file_->Trouble());
  Failure failure(GetVarneException()->GetCode(), GetVarneException()->GetMessage());
  failure.note = Cause();
  throw failure;
}

std::string Output::Cause() const {
  std::vector<std::string> lines;
  if (file_) lines.push_back(file_->Trouble());
  for (const CodecComplaint& complaint : TakeCodecComplaints()) lines.push_back(Attribute(complaint));
  if (passes_ > 1) lines.push_back(TroubleWithTheTemporaryFolder());
  std::string cause;
  for (const std::string& line : lines) {
    if (!line.empty()) cause += (cause.empty() ? "" : "\n") + line;
  }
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

void Output::OpenFile(Quenta::IProfile& profile, const std::filesystem::path& file) {
  // The SRT writer names its files after the one that the exporter opens itself.
  if (IsSrt(profile)) {
    Check(exporter_->Open(file.c_str()));
    return;
  }
  file_ = std::make_unique<OutputFile>(file);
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
  Check(muxer_->BeginWriting());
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
