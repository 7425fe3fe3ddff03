#pragma once

#include <deque>
#include <optional>

#include "kavrin/multi_profile.h"
#include "setup/audio_settings.h"
#include "setup/output_stream.h"
#include "varnebased/res_keeper.h"

namespace Quenta {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// Whether each audio stream of the profile is followed by an AC-3 copy of it.
bool IsAppleTvProfile(IProfile& profile);

// Turns a profile into the streams and chapters of an output.
class CStreamBuilder {
 public:
  CStreamBuilder(IProfile& profile, KavrinLib::AVFormatContext& format, std::deque<OutputStream>& streams);

  void Build();

  // The size that DVD subtitles are scaled to. There is one only when a multi-stream profile encodes video.
  std::optional<PictureSize> SubtitleTarget() const;

 private:
  void AddSingleStreams();
  void AddMultiStreams();
  void AddRecordedVideo(const ProfileStreamRecord& record);
  void AddRecordedAudio(const ProfileStreamRecord& record);

  // `record` is null in single-stream mode.
  void AddVideoStream(const ProfileStreamRecord* record);
  void AddProfileAudioStreams(const ProfileStreamRecord* record);
  void AddAudioStream(const AudioSettings& audio, const ProfileStreamRecord* record, bool copied);
  void AddSubtitleStream(const ProfileStreamRecord& record);
  void AddChapters(IMultiProfile& multiProfile);

  bool IsOn(const char* key) const;
  bool IsCopied(const ProfileStreamRecord* record) const;

  // A copy: each stream record is written into it, on top of those before.
  VarneBased::CReleaseKeeper<IProfile> profile_;
  KavrinLib::AVFormatContext& format_;
  std::deque<OutputStream>& streams_;
  PictureSize firstVideoSize_;
  bool scaleSubtitles_ = false;
};

}  // namespace Quenta
