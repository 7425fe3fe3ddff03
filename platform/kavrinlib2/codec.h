// The codec library's encoders: those of the installed FFmpeg, and those that the module registers.
//
// Records and operations have the shape of FFmpeg's older one-call interface, in a namespace of their own. An int
// result is negative on failure. Nothing here prints.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kavrin/frames.h"
#include "kavrinlib2/codec_id.h"
#include "kavrinlib2/rational.h"

namespace KavrinLib {

using Quenta::PixelFormat;

enum class AVMediaType { Unknown = -1, Video = 0, Audio = 1, Subtitle = 3 };

// Always interleaved; the library splits the channels for an encoder that wants planes.
enum class AVSampleFormat { None = -1, U8 = 0, S16 = 1, S32 = 2, Float = 3, Double = 4 };

enum class AVPictureType { None = 0, Intra = 1, Predicted = 2 };

inline constexpr uint32_t CODEC_FLAG_PASS1 = 0x200;
inline constexpr uint32_t CODEC_FLAG_PASS2 = 0x400;
inline constexpr uint32_t CODEC_FLAG_INTERLACED_DCT = 0x40000;
inline constexpr uint32_t CODEC_FLAG_GLOBAL_HEADER = 0x400000;
inline constexpr uint32_t CODEC_FLAG_INTERLACED_ME = 0x20000000;
inline constexpr uint32_t CODEC_FLAG_SVCD_SCAN_OFFSET = 0x40000000;

// The codec gives its packets late but in order, and is drained by calls without a picture. Without it, a packet
// belongs to the picture of the same call, and a picture that gives no bytes is a gap in time.
inline constexpr uint32_t CODEC_CAP_DELAY = 0x20;
inline constexpr uint32_t CODEC_CAP_SMALL_LAST_FRAME = 0x40;  // the last frame of sound may be short
inline constexpr uint32_t CODEC_CAP_VARIABLE_FRAME_SIZE = 0x10000;

inline constexpr int kMaxPictureSide = 16'384;
inline constexpr int kMaxFrameRate = 1000;

// A picture on its way into an encoder, with borrowed planes, or the description of a packet that came out.
struct AVFrame {
  std::array<uint8_t*, 4> data{};
  std::array<int, 4> linesize{};
  int64_t pts = AV_NOPTS_VALUE;  // of a packet, in the context's time base; the library numbers the pictures itself
  bool key_frame = false;
  AVPictureType pict_type = AVPictureType::None;
  bool interlaced_frame = false;
  bool top_field_first = false;
};

// All of it is borrowed. Plane 0 is the bitmap and plane 1 the palette, in words of A-Y-Cb-Cr.
struct AVSubtitleRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int nb_colors = 0;
  struct {
    std::array<const uint8_t*, 4> data{};
    std::array<int, 4> linesize{};
  } pict;
  const char* text = nullptr;
};

struct AVSubtitle {
  uint32_t start_display_time = 0;  // milliseconds from the packet's time
  uint32_t end_display_time = 0;
  std::vector<AVSubtitleRect> rects;
};

// What a registered codec or format keeps between its callbacks.
struct PrivateData {
  virtual ~PrivateData() = default;
};

// A value that reads as the library's default until it is assigned. Only then does it override an encoder's own
// default.
template <typename T>
class Setting {
 public:
  constexpr explicit Setting(T libraryDefault) : value_(libraryDefault) {}

  Setting& operator=(T value) {
    value_ = value;
    assigned_ = true;
    return *this;
  }

  operator T() const { return value_; }
  bool IsAssigned() const { return assigned_; }

 private:
  T value_;
  bool assigned_ = false;
};

// H.264's quantiser scale ends here, past the 31 of the older codecs.
inline constexpr int kLargestH264Quantiser = 51;

struct AVCodecContext;

// An encoder. The callbacks are those of a registered codec: each may be absent, and none throws.
struct AVCodec {
  const char* name = nullptr;
  AVMediaType type = AVMediaType::Unknown;
  CodecID id = CodecID::None;
  // Makes the context's priv_data, and may change its extradata and picture size. 0 or -1.
  int (*init)(AVCodecContext& context) = nullptr;
  // The bytes written to `output`, 0 for none, or -1. A video packet is described in the context's coded_frame.
  int (*encode)(AVCodecContext& context, std::span<uint8_t> output, const AVFrame* picture) = nullptr;
  int (*encode_subtitle)(AVCodecContext& context, std::span<uint8_t> output, const AVSubtitle& subtitle) = nullptr;
  // Called only after a successful init. The library then destroys priv_data, as it does after a failed init.
  int (*close)(AVCodecContext& context) = nullptr;
  uint32_t capabilities = 0;
  std::span<const PixelFormat> pix_fmts;  // the preferred one first; empty when the codec does not say
  std::span<const AVSampleFormat> sample_fmts;
  const char* long_name = nullptr;
};

class Encoder;

// The settings of one stream, and its encoder while that is open.
struct AVCodecContext {
  AVCodecContext();
  ~AVCodecContext();

  AVMediaType codec_type = AVMediaType::Unknown;
  CodecID codec_id = CodecID::None;
  uint32_t codec_tag = 0;  // first character in the low byte
  AVRational time_base;
  int64_t bit_rate = 200'000;
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  int thread_count = 1;
  Setting<int> profile{-99};
  Setting<int> level{-99};
  Setting<int> strict_std_compliance{0};
  // An encoder may replace it while it is open; closing brings back what the caller had put here.
  std::vector<uint8_t> extradata;

  // Video
  int width = 0;
  int height = 0;
  PixelFormat pix_fmt = PixelFormat::None;
  AVRational sample_aspect_ratio;
  int bits_per_coded_sample = 0;
  Setting<int> gop_size{12};
  Setting<int> max_b_frames{0};  // negative means the encoder's default
  Setting<int> refs{1};          // likewise
  Setting<int> me_subpel_quality{8};
  bool no_lookahead = false;  // for a caller that cannot drain: hold back no picture that need not be

  // Rate control
  Setting<int> bit_rate_tolerance{4'000'000};
  Setting<int> qmin{2};
  Setting<int> qmax{31};
  Setting<float> qblur{0.5F};
  Setting<int> rc_max_rate{0};
  Setting<int> rc_min_rate{0};
  Setting<int> rc_buffer_size{0};
  Setting<int> rc_initial_buffer_occupancy{0};
  Setting<float> rc_buffer_aggressivity{1.0F};
  std::string rc_eq;
  // On a first pass stats_out holds what is new since the last call, and a second pass takes all of it in stats_in.
  // For H.264 the caller puts the name of a file into each instead.
  std::string stats_out;
  std::string stats_in;

  // Audio
  int sample_rate = 0;
  int channels = 0;
  uint64_t channel_layout = 0;  // 0 for the usual layout of that many channels
  AVSampleFormat sample_fmt = AVSampleFormat::None;
  int bits_per_raw_sample = 0;
  int frame_size = 0;  // samples per channel that the open encoder takes at a time; 0 or 1 for any number
  int block_align = 0;

  // While the encoder is open
  const AVCodec* codec = nullptr;
  AVFrame coded_frame;  // the latest packet
  std::unique_ptr<PrivateData> priv_data;
  std::unique_ptr<Encoder> encoder;  // the library's own
};

// The first call into the library.
void init_library();
// Makes the installed FFmpeg's encoders and muxers known.
void register_all();
// Keeps a pointer to the record. Registration ends before the first look-up.
void register_codec(const AVCodec& codec);

// Null when there is none. By name a registered codec wins; by id FFmpeg's software encoder does.
const AVCodec* find_encoder_by_name(const char* name);
const AVCodec* find_encoder(CodecID id);

std::unique_ptr<AVCodecContext> alloc_codec_context();
// Refuses settings that no stream can have, so a registered codec's init sees a sane picture size and time base.
int open_codec(AVCodecContext& context, const AVCodec& codec);
// Harmless when the encoder is not open.
void close_codec(AVCodecContext& context);

// Each call gives at most one packet: its size, or 0 for none. One that does not fit into `output` is a failure.
// No picture, or no samples, drains; an encoder that holds input back and has begun to drain takes no more.
int encode_video(AVCodecContext& context, std::span<uint8_t> output, const AVFrame* picture);
// Planes to draw the next picture into, in the open encoder's pixel format and size, top row first, which encode_video
// then takes without a copy. All null where the encoder takes its pictures otherwise. They stay valid until the next
// call of either.
AVFrame lend_picture(AVCodecContext& context);
int encode_audio(AVCodecContext& context, std::span<uint8_t> output, std::span<const uint8_t> samples);
// Every second call on a DVB stream gives the packet that clears the screen.
int encode_subtitle(AVCodecContext& context, std::span<uint8_t> output, const AVSubtitle& subtitle);

// Whether the picture size, or the sample rate and channel count, are those of a stream that can exist.
bool has_possible_shape(const AVCodecContext& context);
AVMediaType codec_media_type(CodecID id);
int bytes_per_sample(AVSampleFormat format);
// 0 for a codec without a fixed sample size.
int bits_per_codec_sample(CodecID id);
// The default of a setting that AVCodecContext does not have, by its field name. 0 when FFmpeg no longer has it either.
double get_option_default(const char* field);
// Whether the encoder, opened for a second pass, reads what the first pass gathered, so that it has nothing to go on
// after a first pass that took no picture. A registered codec may hand the statistics on, and counts as one that does.
bool reads_pass_statistics(const AVCodec& codec);
// Deletes whatever an H.264 encoder has written beside the statistics file of this name.
void remove_statistics_side_files(const std::string& name);

// Turns H.264 units behind start codes into units behind 4-byte big-endian lengths, replacing what `units` held.
void avc_parse_nal_units(std::span<const uint8_t> annexB, std::vector<uint8_t>& units);

enum class CodecTagTable { RiffVideo, RiffAudio, QuickTimeVideo };
// The first tag that the table has for the codec, or 0.
uint32_t find_codec_tag(CodecTagTable table, CodecID id);

}  // namespace KavrinLib
