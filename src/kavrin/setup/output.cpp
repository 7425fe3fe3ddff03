/*
 * Builds everything an export needs before its first packet, all in the constructor. The format
 * name picks the muxer, the stream builder fills streams_ from the profile, and the muxer then
 * gets its preset and parameters. Last comes a description of the streams for the host, which
 * points into this object's own members. Any step that fails raises, so an object that exists is
 * fully set up.
 */
#include "setup/output.h"

#include <algorithm>

#include "setup/ext_params.h"
#include "setup/format_presets.h"
#include "subtitileenc/srtmuxer.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

using namespace KavrinLib;

std::string FormatName(IProfile& profile) {
  const std::string_view name = TextOf(Require(profile.GetFormatParam()).GetFormatName());
  // The host's "srt" becomes the name that kSrtFormat carries, and IsSrt later compares the muxer
  // with that very object.
  return std::string(name == "srt" ? kSrtFormat.name : name);
}

void DescribeVideo(const AVCodecContext& codec, StreamInfo& info) {
  const auto product = [](int a, int b) { return static_cast<uint32_t>(a) * static_cast<uint32_t>(b); };
  info.kind = MediaType::Video;
  info.timeBase[0] = codec.time_base.num;
  info.timeBase[1] = codec.time_base.den;
  // The picture's shape, with its width part in the upper 16 bits and its height part in the
  // lower, not reduced. 720x576 with 16:15 pixels gives 11520 and 8640, which is 4:3.
  info.aspect =
      product(codec.sample_aspect_ratio.num, codec.width) << 16 | product(codec.sample_aspect_ratio.den, codec.height);
}

void DescribeAudio(const AVCodecContext& codec, StreamInfo& info) {
  info.kind = MediaType::Audio;
  info.sampleRate = codec.sample_rate;
  info.channels = codec.channels;
  info.channelLayout = codec.channel_layout;
}

// The duration stays 0: nothing has been written yet.
StreamInfo Describe(const OutputStream& stream) {
  const AVCodecContext& codec = stream.Codec();
  StreamInfo info{};
  info.streamId = stream.muxed->id;
  // Borrowed from the stream, so the description is good only while the stream lives.
  info.encoderName = stream.encoderName.c_str();
  info.bitRate = static_cast<uint32_t>(codec.bit_rate);
  // The lowest byte comes first: 0x34363248 gives 'H', '2', '6', '4'.
  for (int i = 0; i < 4; ++i) info.codecTag[i] = static_cast<uint8_t>(codec.codec_tag >> (8 * i));

  if (stream.Is(AVMediaType::Video)) DescribeVideo(codec, info);
  if (stream.Is(AVMediaType::Audio)) DescribeAudio(codec, info);
  if (stream.Is(AVMediaType::Subtitle)) info.kind = MediaType::Subtitle;
  return info;
}

}  // namespace

COutput::COutput(IProfile& profile, VarneBased::IVarneStream& target, std::optional<std::string_view> fileName)
    : io_(target, !fileName), format_(alloc_format_context()) {
  const std::string formatName = FormatName(profile);
  format_->oformat = guess_output_format(formatName.c_str());
  if (!format_->oformat) Raise(errBadParam, "Unknown output file format");
  format_->pb = &io_.GetContext();
  if (IsSrt()) format_->filename = fileName.value_or("");

  CStreamBuilder builder(profile, *format_, streams_);
  builder.Build();
  // This must come before the SRT test, because all_of holds for an empty list.
  if (streams_.empty()) Raise(errUnexpected, "No streams created, please check the profile");
  const auto isSubtitle = [](const OutputStream& stream) { return stream.Is(AVMediaType::Subtitle); };
  if (IsSrt() && !std::ranges::all_of(streams_, isSubtitle)) {
    Raise(errBadParam, "The SRT format takes subtitle streams only");
  }
  // Known only after Build, and copied because the builder ends with the constructor.
  subtitleTarget_ = builder.SubtitleTarget();

  // The preset looks for a video stream, so it follows Build; it precedes av_set_parameters so
  // that the muxer is set up with its values.
  ApplyMuxerPreset(*format_, formatName);
  if (av_set_parameters(*format_) < 0) Raise(errUnexpected, "Can't open muxer");
  BuildOutputInfo();
}

bool COutput::IsSrt() const { return format_->oformat == &kSrtFormat; }

bool COutput::LostBytes() const { return format_->pb && KavrinLib::io_failed(*format_->pb); }

void COutput::BuildOutputInfo() {
  for (const OutputStream& stream : streams_) streamInfos_.push_back(Describe(stream));
  info_.streamCount = static_cast<uint32_t>(streamInfos_.size());
  // Taken after the last push_back, which could still have moved the array.
  info_.streams = streamInfos_.data();
  info_.formatName = format_->oformat->name;
}

}  // namespace Quenta
