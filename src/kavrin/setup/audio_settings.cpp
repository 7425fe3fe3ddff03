/*
 * Fills in the codec context of an audio stream, from the profile's settings or, for the packet
 * sizes of a copied stream, from the host's values. The codec and encoder decide the sample
 * format, and extension keys come last.
 */
#include "setup/audio_settings.h"

#include "setup/ext_params.h"

namespace Quenta {
namespace {

using namespace KavrinLib;

constexpr uint64_t kStereo = 0x3;
constexpr uint64_t kFivePointOneSide = 0x60F;

void ApplySampleFormat(AVCodecContext& context, const AVCodec* encoder) {
  // S16 stands in where no encoder was found or the encoder lists no formats.
  context.sample_fmt = encoder && !encoder->sample_fmts.empty() ? encoder->sample_fmts.front() : AVSampleFormat::S16;
  if (context.codec_id == CodecID::PcmS32le || context.codec_id == CodecID::PcmS24le) {
    context.sample_fmt = AVSampleFormat::S32;
    // 24-bit samples travel in 32-bit ones, so this keeps the real depth, 24 for PcmS24le.
    context.bits_per_raw_sample = bits_per_codec_sample(context.codec_id);
  }
}

void ApplyChannelLayout(AVCodecContext& context) {
  // Other codecs, and DTS with other channel counts, keep the layout they had.
  if (context.codec_id != CodecID::Dts) return;
  if (context.channels == 2) context.channel_layout = kStereo;
  if (context.channels == 6) context.channel_layout = kFivePointOneSide;
}

}  // namespace

void ApplyAudioSettings(OutputStream& stream, const AudioSettings& audio, IExtParams* ext) {
  AVCodecContext& context = stream.Codec();
  context.bit_rate = audio.bitRate;
  context.sample_rate = audio.sampleRate;
  context.channels = audio.channels;
  // One tick is one sample, 1/48000 of a second at 48 kHz.
  context.time_base = {1, audio.sampleRate};
  ApplySampleFormat(context, stream.encoder);
  ApplyChannelLayout(context);

  if (!ext) return;
  if (const auto value = IntIfSet(*ext, "audio_encoding_profile")) context.profile = *value;
  if (const auto value = IntIfSet(*ext, "audio_encoding_level")) context.level = *value;
}

void ApplyAudioCopyParams(AVCodecContext& context, int32_t frameSize, int32_t blockAlign) {
  // These alignments are an artefact of the source's container, and would make a muxer count bytes in place of frames.
  const bool meaningless = context.codec_id == CodecID::Ac3 || (context.codec_id == CodecID::Mp3 && blockAlign == 1);
  context.frame_size = frameSize;
  // MP3 with an alignment of 1 gets 0, but with 1152 it keeps 1152.
  context.block_align = meaningless ? 0 : blockAlign;
}

}  // namespace Quenta
