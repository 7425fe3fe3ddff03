/*
 * Turns a profile into the streams of an output, in one of two ways. Without "MultiStream", the
 * stream mode chooses video, audio or both from the profile's own parameters. With it, each video
 * or audio record is first written into those parameters, and the same methods then read them back
 * to add the stream, so records must be handled one at a time. Subtitles take their codec straight
 * from the record, and chapters follow the streams.
 */
#include "setup/stream_builder.h"

#include "profile/profile_multi.h"
#include "setup/ext_params.h"
#include "setup/video_settings.h"
#include "subtitileenc/languages.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

using namespace KavrinLib;

// The codecs that profiles call by one name and the codec library by another.
std::string_view EncoderName(std::string_view codec) {
  static constexpr std::pair<std::string_view, std::string_view> kRenamed[] = {
      {"wvc1", "wmf_vc1"},     {"wmv3", "wmf_wmv3"}, {"ac3", "ac3_fixed"},
      {"vorbis", "libvorbis"}, {"aac", "libfaac"},   {"dvdsub", "dvdsub_ex"},
  };
  for (const auto& [from, to] : kRenamed) {
    if (codec == from) return to;
  }
  // A name outside the table passes through unchanged. The result then points into the caller's
  // text, which must outlive it.
  return codec;
}

void ApplyLanguage(OutputStream& stream, const ProfileStreamRecord* record) {
  // Without a record or a language, the "eng" set by OutputStream stays.
  if (record && record->language) dict_set(stream.muxed->metadata, "language", LanguageNameToCode(record->language));
}

}  // namespace

bool IsAppleTvProfile(IProfile& profile) {
  IProfileInfo* info = profile.GetProfileInfo();
  // Matches anywhere in the name, but only in this spelling and case.
  return info && TextOf(info->GetName()).find("Apple TV") != std::string_view::npos;
}

// Records are written into the profile as they are read, so the builder works on a clone and
// leaves the host's settings alone.
CStreamBuilder::CStreamBuilder(IProfile& profile, AVFormatContext& format, std::deque<OutputStream>& streams)
    : profile_(&Require(profile.Clone())), format_(format), streams_(streams) {}

void CStreamBuilder::Build() {
  if (IsOn("MultiStream")) {
    AddMultiStreams();
  } else {
    AddSingleStreams();
  }
}

// Meaningful only after Build, since AddRecordedVideo sets both the flag and the size.
std::optional<PictureSize> CStreamBuilder::SubtitleTarget() const {
  return scaleSubtitles_ ? std::optional(firstVideoSize_) : std::nullopt;
}

void CStreamBuilder::AddSingleStreams() {
  // Any other mode adds no stream, and COutput then raises for the empty list.
  const StreamMode mode = Require(profile_->GetFormatParam()).GetStreamMode();
  if (mode == StreamMode::VideoAndAudio || mode == StreamMode::Video) AddVideoStream(nullptr);
  if (mode == StreamMode::VideoAndAudio || mode == StreamMode::Audio) AddProfileAudioStreams(nullptr);
}

void CStreamBuilder::AddMultiStreams() {
  CMultiProfile multiProfile;
  multiProfile.Attach(profile_.Get());
  const int32_t count = multiProfile.GetStreamCount();
  // Streams are added in the order of the records, which therefore fixes their indexes in the
  // file. Records of other types are passed over.
  for (int32_t index = 0; index < count; ++index) {
    const ProfileStreamRecord& record = Require(multiProfile.GetStream(index));
    switch (record.type) {
      case MediaType::Video: AddRecordedVideo(record); break;
      case MediaType::Audio: AddRecordedAudio(record); break;
      case MediaType::Subtitle: AddSubtitleStream(record); break;
      default: break;
    }
  }
  AddChapters(multiProfile);
}

void CStreamBuilder::AddRecordedVideo(const ProfileStreamRecord& record) {
  IVideoParam& video = Require(profile_->GetVideoParam());
  // The array need not end in a null, so a string of its full size supplies one.
  video.SetFourCC(std::string(record.fourcc, sizeof record.fourcc).c_str());
  // An aspect of 0, like a null codec name below, leaves the parameter as it is. For a second
  // video that is the value the first one set.
  if (record.aspect) video.SetAspect(record.aspect);
  video.SetFrameRate(record.frameRate);
  video.SetHeight(record.height);
  video.SetWidth(record.width);
  video.SetBitrate(record.bitrate);
  if (record.codecName) video.SetCodec(record.codecName);

  // A height of 0 means no size has been taken yet. Later videos leave it alone, so 1280x720
  // followed by 640x360 keeps 1280x720.
  if (firstVideoSize_.height == 0) firstVideoSize_ = {record.width, record.height};
  // A single video that is encoded rather than copied is enough to ask for scaling.
  if (!record.remux) scaleSubtitles_ = true;
  AddVideoStream(&record);
}

void CStreamBuilder::AddRecordedAudio(const ProfileStreamRecord& record) {
  IAudioParam& audio = Require(profile_->GetAudioParam());
  audio.SetBitrate(record.bitrate);
  audio.SetChannels(record.channels);
  if (record.codecName) audio.SetCodec(record.codecName);
  audio.SetSampleRate(record.sampleRate);
  AddProfileAudioStreams(&record);
}

void CStreamBuilder::AddVideoStream(const ProfileStreamRecord* record) {
  const std::string_view codec = TextOf(Require(profile_->GetVideoParam()).GetCodec());
  const bool copiedVc1 = codec == "wvc1" && record && record->remux;
  // The table would turn "wvc1" into an encoder's name, but a copied record needs only the
  // codec's.
  const std::string_view name = copiedVc1 ? "vc1" : EncoderName(codec);
  // The list is a deque, so adding at its end leaves references to earlier streams valid.
  ApplyVideoSettings(streams_.emplace_back(format_, AVMediaType::Video, name, IsCopied(record)), *profile_.Get());
}

void CStreamBuilder::AddProfileAudioStreams(const ProfileStreamRecord* record) {
  IAudioParam& param = Require(profile_->GetAudioParam());
  const AudioSettings audio{.codec = std::string(TextOf(param.GetCodec())),
                            .bitRate = param.GetBitrate(),
                            .sampleRate = param.GetSampleRate(),
                            .channels = param.GetChannels()};
  AddAudioStream(audio, record, IsCopied(record));

  // For Apple TV, each audio stream is followed by a second one of six-channel AC-3 at 448 kbit/s,
  // with the sample rate of the first.
  if (!IsAppleTvProfile(*profile_.Get())) return;
  const AudioSettings surround{.codec = "ac3", .bitRate = 448'000, .sampleRate = audio.sampleRate, .channels = 6};
  AddAudioStream(surround, record, IsOn("remux"));
}

void CStreamBuilder::AddAudioStream(const AudioSettings& audio, const ProfileStreamRecord* record, bool copied) {
  OutputStream& stream = streams_.emplace_back(format_, AVMediaType::Audio, EncoderName(audio.codec), copied);
  ApplyAudioSettings(stream, audio, profile_->GetExtParams());
  ApplyLanguage(stream, record);
}

void CStreamBuilder::AddSubtitleStream(const ProfileStreamRecord& record) {
  OutputStream& stream =
      streams_.emplace_back(format_, AVMediaType::Subtitle, EncoderName(TextOf(record.codecName)), record.remux);
  // Subtitle events are timed in milliseconds.
  stream.Codec().time_base = kMilliseconds;
  ApplyLanguage(stream, &record);
}

void CStreamBuilder::AddChapters(IMultiProfile& multiProfile) {
  for (int32_t index = 0; index < multiProfile.GetChapterCount(); ++index) {
    const ProfileChapterRecord* chapter = multiProfile.GetChapter(index);
    if (!chapter) Raise(errBadParam, "Can't add chapter for the target file");

    std::string title(TextOf(chapter->name));
    // Numbered from 1, so an unnamed chapter at index 0 becomes "Chapter1".
    if (title.empty()) title = "Chapter" + std::to_string(index + 1);
    // A start of 1500 ms is stored as 1'500'000'000 ns.
    new_chapter(format_, index, kNanoseconds, rescale_q(chapter->start, kMilliseconds, kNanoseconds),
                rescale_q(chapter->end, kMilliseconds, kNanoseconds), title);
  }
}

bool CStreamBuilder::IsOn(const char* key) const {
  IExtParams* ext = profile_->GetExtParams();
  // Only 1 switches a key on; other numbers, or a profile without extension parameters, leave it
  // off.
  return ext && ext->GetInt(key) == 1;
}

bool CStreamBuilder::IsCopied(const ProfileStreamRecord* record) const {
  // A record decides for itself, and the profile's "remux" key counts only where there is none.
  return record ? record->remux : IsOn("remux");
}

}  // namespace Quenta
