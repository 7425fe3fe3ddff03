// Which codecs and formats there are. The lists are filled while the module loads, and only read afterwards.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kavrinlib2/detail/feeds.h"
#include "kavrinlib2/detail/ffmpeg.h"

namespace KavrinLib {
namespace {

// These names mean the module's own codec and format. When that is missing, FFmpeg's namesake must not stand in for it.
constexpr std::string_view kHiddenEncoder = "text";
constexpr std::string_view kHiddenMuxer = "webm";

// One FFmpeg encoder as the module presents it. The record points into its own entry, so an entry
// must be neither moved nor copied once it is filled.
struct BuiltInCodec {
  AVCodec record;
  std::vector<PixelFormat> pixelFormats;
  AVSampleFormat sampleFormat = AVSampleFormat::None;
  bool software = false;
  bool experimental = false;
};

// Registered codecs and formats are kept as bare pointers and belong to whoever registers them;
// the built-in ones are owned here.
struct Registry {
  std::vector<const AVCodec*> codecs;
  std::vector<const AVOutputFormat*> formats;
  // A deque leaves its elements in place when it grows at the end. A vector would move them, and
  // break both the pointers inside the records and those that lookups have handed out.
  std::deque<BuiltInCodec> builtInCodecs;
  std::deque<AVOutputFormat> builtInFormats;
};

// Created on first use, so a registration from another file's static initialiser works whatever
// the order of initialisation.
Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

// The entry is put in the list first and filled there, because sample_fmts takes the address of
// its sampleFormat.
void AddBuiltIn(const ff::Codec& codec) {
  BuiltInCodec& entry = GetRegistry().builtInCodecs.emplace_back();
  entry.pixelFormats = OfferedPixelFormats(codec);
  entry.sampleFormat = OfferedSampleFormat(codec);
  // A hybrid encoder may fall back to software but does not count as such, so find_encoder passes
  // it over. It can still be had by name.
  entry.software = !(codec.capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID));
  entry.experimental = codec.capabilities & AV_CODEC_CAP_EXPERIMENTAL;
  entry.record = {
      .name = codec.name,
      .type = ff::FromMediaType(codec.type),
      .id = ff::FromCodecId(codec.id),
      .capabilities = static_cast<uint32_t>(codec.capabilities &
                                            (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)),
      .pix_fmts = entry.pixelFormats,
      .sample_fmts = {&entry.sampleFormat, entry.sampleFormat == AVSampleFormat::None ? 0U : 1U},
      .long_name = codec.long_name,
  };
}

// FFmpeg's muxers that write the payloads of one stream one after another. Some take a second stream without a word,
// and mix its bytes in.
bool WritesOneStream(std::string_view muxer) {
  static constexpr std::string_view kRaw[] = {
      "ac3",        "adts",       "adx",   "amr",      "aptx",  "aptx_hd", "avs2",  "avs3",   "cavsvideo", "codec2raw",
      "data",       "dfpwm",      "dirac", "dnxhd",    "dts",   "eac3",    "g722",  "g723_1", "g726",      "g726le",
      "gsm",        "h261",       "h263",  "h264",     "hevc",  "ilbc",    "latm",  "m4v",    "mjpeg",     "mlp",
      "mpeg1video", "mpeg2video", "obu",   "rawvideo", "sbc",   "truehd",  "vc1",   "alaw",   "mulaw",     "vidc",
      "f64be",      "f64le",      "f32be", "f32le",    "s32be", "s32le",   "s24be", "s24le",  "s16be",     "s16le",
      "s8",         "u32be",      "u32le", "u24be",    "u24le", "u16be",   "u16le", "u8"};
  // Whole names are compared, so "aptx" does not cover "aptx_hd", and each variant needs its own
  // entry.
  return std::ranges::find(kRaw, muxer) != std::end(kRaw);
}

void AddBuiltIn(const ::AVOutputFormat& muxer) {
  // With this flag the multiplexer lets a dts repeat. Without it, a second packet at 40 is moved
  // to 41, except for subtitles.
  const uint32_t equalDts = muxer.flags & AVFMT_TS_NONSTRICT ? AVFMT_EQUAL_DTS : 0;
  const uint32_t oneStream = WritesOneStream(muxer.name) ? AVFMT_ONE_STREAM : 0;
  GetRegistry().builtInFormats.push_back({
      .name = muxer.name,
      .long_name = muxer.long_name,
      .mime_type = muxer.mime_type,
      .extensions = muxer.extensions,
      .audio_codec = ff::FromCodecId(muxer.audio_codec),
      .video_codec = ff::FromCodecId(muxer.video_codec),
      .flags = (muxer.flags & (AVFMT_GLOBALHEADER | AVFMT_VARIABLE_FPS)) | equalDts | oneStream,
  });
}

}  // namespace

void init_library() {
  av_log_set_level(AV_LOG_QUIET);
  // SVT-AV1 goes round FFmpeg's log and reads its level from the environment only. A level the user set stays.
  setenv("SVT_LOG", "0", 0);
}

void register_all() {
  // A second call must not list everything twice. Only the built-in list is tested, so codecs
  // registered beforehand do not stop the first call.
  if (!GetRegistry().builtInCodecs.empty()) return;
  void* cursor = nullptr;
  while (const ff::Codec* codec = av_codec_iterate(&cursor)) {
    if (av_codec_is_encoder(codec) && codec->name != kHiddenEncoder) AddBuiltIn(*codec);
  }
  // The cursor still holds the place reached among the codecs, and the walk over the muxers has to
  // start from null.
  cursor = nullptr;
  while (const ::AVOutputFormat* muxer = av_muxer_iterate(&cursor)) {
    if (muxer->name != kHiddenMuxer) AddBuiltIn(*muxer);
  }
}

// Only the address is kept, so the codec must live as long as lookups may return it.
void register_codec(const AVCodec& codec) { GetRegistry().codecs.push_back(&codec); }

void register_output_format(const AVOutputFormat& format) { GetRegistry().formats.push_back(&format); }

// The module's own codecs come first, so one of them wins over an FFmpeg encoder of the same name.
const AVCodec* find_encoder_by_name(const char* name) {
  for (const AVCodec* codec : GetRegistry().codecs) {
    if (std::strcmp(codec->name, name) == 0) return codec;
  }
  for (const BuiltInCodec& codec : GetRegistry().builtInCodecs) {
    if (std::strcmp(codec.record.name, name) == 0) return &codec.record;
  }
  return nullptr;
}

// Here the built-in encoders come first, unlike in the search by name. The first pass takes only
// stable software encoders, the second only experimental ones, and registered codecs come last. An
// id with just an experimental built-in encoder and a registered codec thus yields the
// experimental one.
const AVCodec* find_encoder(CodecID id) {
  for (const bool experimental : {false, true}) {
    for (const BuiltInCodec& codec : GetRegistry().builtInCodecs) {
      if (codec.record.id == id && codec.software && codec.experimental == experimental) return &codec.record;
    }
  }
  for (const AVCodec* codec : GetRegistry().codecs) {
    if (codec->id == id) return codec;
  }
  return nullptr;
}

// Matches the exact name only, not an extension or a MIME type, and prefers a registered format to
// a built-in one. Null when neither list has it.
const AVOutputFormat* guess_output_format(const char* name) {
  for (const AVOutputFormat* format : GetRegistry().formats) {
    if (std::strcmp(format->name, name) == 0) return format;
  }
  for (const AVOutputFormat& format : GetRegistry().builtInFormats) {
    if (std::strcmp(format.name, name) == 0) return &format;
  }
  return nullptr;
}

}  // namespace KavrinLib
