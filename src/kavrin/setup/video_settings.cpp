/*
 * Fills a stream's codec context from a profile, one concern per helper, in an order that matters.
 * Later steps read or overwrite what earlier ones left: the bit rate is derived from the requested
 * size, the extension keys can replace the codec defaults, the alignment needs the final pixel
 * format, and the aspect needs the aligned size. The disc preset comes last, so what it writes
 * stands. The aspect parser and the pixel size table serve these steps and are open to other
 * callers too.
 */
#include "setup/video_settings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "common/pictures.h"
#include "quenta/quenta.h"
#include "setup/ext_params.h"
#include "setup/format_presets.h"
#include "varnebased/exception.h"
#include "varnebased/sysutils/encoding.h"
#include "varnebased/sysutils/strings.h"

namespace Quenta {
namespace {

using namespace KavrinLib;

// Clamps before narrowing, so 3,000,000 kilobits times 1000 becomes 2,147,483,647 and does not
// wrap to a negative number.
int Saturate(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// Adds in 64 bits, so a value near INT_MAX cannot overflow. 721 rounded to 4 is 724 / 4 * 4 = 724,
// and a value that is already a multiple stays as it is.
int RoundUp(int value, int multiple) { return Saturate((int64_t{value} + multiple - 1) / multiple * multiple); }

void ApplyCodecDefaults(AVCodecContext& context, const AVCodec* encoder) {
  constexpr int kUnofficialExtensions = -1;

  // Without an encoder, or with one that lists no formats, planar 4:2:0 is assumed.
  context.pix_fmt = encoder && !encoder->pix_fmts.empty() ? encoder->pix_fmts.front() : PixelFormat::Yuv420P;
  context.qblur = 0.5F;
  context.me_subpel_quality = 7;
  switch (context.codec_id) {
    case CodecID::H264: context.qmax = kLargestH264Quantiser; break;
    case CodecID::Mpeg2Video: context.max_b_frames = 2; break;
    case CodecID::Mjpeg:
    case CodecID::Ljpeg: context.strict_std_compliance = kUnofficialExtensions; break;
    default: break;
  }
}

void ApplyBitRate(AVCodecContext& context, IVideoParam& video) {
  const std::string codec(TextOf(video.GetCodec()));
  // Width and height go into the mapping, so both must be in the context by now. The result counts
  // kilobits.
  const int64_t kilobits = QuentaMapBitrateCode(codec.c_str(), context.width, context.height, video.GetBitrate());
  context.bit_rate = kilobits * 1000;

  // 0 and -1 both select 200,000 bits. Other values are kilobits: 500 gives 500,000.
  const int64_t tolerance = video.GetBitrateTolerance();
  context.bit_rate_tolerance = tolerance == 0 || tolerance == -1 ? 200'000 : Saturate(tolerance * 1000);
}

// 0 for a rate that no video has. A copied stream can do without one, and an encoder will refuse to open.
double UsableFrameRate(double rate) { return rate > 0 && rate <= kMaxFrameRate ? rate : 0; }

void ApplyFrameRate(AVCodecContext& context, double frameRate) {
  // The fixed numerator 1001 makes NTSC rates exact: 29.97 * 1001 rounds to 30000, which gives
  // 1001/30000, while 25 gives 1001/25025. A rate of 0 leaves a denominator of 0.
  context.time_base = {1001, static_cast<int>(std::lround(frameRate * 1001))};
  if (context.codec_id != CodecID::Mpeg1Video && context.codec_id != CodecID::Mpeg2Video) return;

  // MPEG-1 and MPEG-2 know only a handful of rates.
  const double rate = context.time_base.den / 1001.0;
  // The rate is read back after rounding. 15 is raised to 24000/1001, 29.5 to 30000/1001, and an
  // exact 24 or 25 passes both tests unchanged. 0 is left alone.
  if (rate > 0 && rate < 24) context.time_base.den = 24'000;
  if (rate > 29 && rate < 30) context.time_base.den = 30'000;
}

void ApplyExtensionKeys(AVCodecContext& context, IExtParams& ext) {
  context.gop_size = IntIfSet(ext, "gop").value_or(12);
  if (const auto value = IntIfNonZero(ext, "qmin")) context.qmin = *value;
  if (const auto value = IntIfNonZero(ext, "qmax")) context.qmax = *value;
  if (const char* name = ext.GetString("pix_fmt")) {
    // An unknown name keeps the format chosen from the encoder.
    const PixelFormat format = QuentaColorSpaceNameToValue(name);
    if (format != PixelFormat::None) context.pix_fmt = format;
  }
  if (const auto value = IntIfNonZero(ext, "video_encoding_profile")) context.profile = *value;
  if (const auto value = IntIfNonZero(ext, "video_encoding_level")) context.level = *value;
  // The rate is scaled by 1000 but the buffer by 1024: 224 becomes 229,376.
  if (const auto value = IntIfGiven(ext, "rc_max_rate")) context.rc_max_rate = Saturate(int64_t{*value} * 1000);
  if (const auto value = IntIfGiven(ext, "rc_buffer_size")) context.rc_buffer_size = Saturate(int64_t{*value} * 1024);
  if (const int32_t value = ext.GetInt("reference_frames")) context.refs = value;
  context.max_b_frames = ext.GetInt("bframes");
  if (context.codec_id == CodecID::Vfw) {
    // The codec's state is binary and travels as Base64 text, and its decoded bytes become the
    // extradata.
    const auto state = VarneBased::base64_decode(TextOf(ext.GetString("vfw_state")));
    context.extradata.assign(state.begin(), state.end());
  }
  if (IntIfNonZero(ext, "interlaced")) context.flags |= CODEC_FLAG_INTERLACED_DCT | CODEC_FLAG_INTERLACED_ME;
}

// RGB rows are whole 32-bit words, and anything else may have its chroma halved.
void AlignPictureSize(AVCodecContext& context) {
  // Three bytes per pixel fill whole words at multiples of 4 pixels (638 becomes 640, or 1920
  // bytes), two bytes at multiples of 2. In the default case 853x479 becomes 854x480.
  switch (context.pix_fmt) {
    case PixelFormat::Bgra: break;
    case PixelFormat::Rgb24:
    case PixelFormat::Bgr24: context.width = RoundUp(context.width, 4); break;
    case PixelFormat::Rgb555Le:
    case PixelFormat::Bgr555Le: context.width = RoundUp(context.width, 2); break;
    default: context.width = RoundUp(context.width, 2); context.height = RoundUp(context.height, 2);
  }
}

void ApplyCodecTag(OutputStream& stream, std::string_view fourcc) {
  const bool tagsItself = stream.encoderName == "wmf_vc1" || stream.encoderName == "wmf_wmv3";
  stream.Codec().codec_tag = tagsItself ? 0 : MakeCodecTag(fourcc);
}

void ApplyAspect(AVStream& stream, double displayAspect) {
  AVCodecContext& context = stream.codec;
  // The shape of one pixel, not of the picture: 720x576 shown at 16:9 gives 576 * 1.778 / 720,
  // about 64/45. An aspect of 0 ends as square pixels.
  const AVRational pixel = double_to_rational(context.height * displayAspect / std::max(context.width, 1), 255);
  context.sample_aspect_ratio = pixel.num > 0 && pixel.den > 0 ? pixel : AVRational{1, 1};
  stream.sample_aspect_ratio = context.sample_aspect_ratio;
}

}  // namespace

// The codec id, the encoder with its name, and the copy flag must be set beforehand, since the
// steps branch on them.
void ApplyVideoSettings(OutputStream& stream, IProfile& profile) {
  IVideoParam& video = Require(profile.GetVideoParam());
  AVCodecContext& context = stream.Codec();
  const double frameRate = UsableFrameRate(video.GetFrameRate());

  context.width = video.GetWidth();
  context.height = video.GetHeight();
  ApplyCodecDefaults(context, stream.encoder);
  ApplyBitRate(context, video);
  ApplyFrameRate(context, frameRate);
  if (IExtParams* ext = profile.GetExtParams()) ApplyExtensionKeys(context, *ext);
  // Comes after the extension keys, so a minimum of 2 requested there is raised as well.
  if (context.qmin == 2) context.qmin = 3;
  // A copied picture has the size it has, and a decoder that is told another may make nonsense of it.
  if (!stream.copied) AlignPictureSize(context);
  ApplyCodecTag(stream, TextOf(video.GetFourCC()));
  if (context.codec_id == CodecID::RawVideo) {
    // Needs the final pixel format, which an extension key may have changed.
    context.bits_per_coded_sample = static_cast<int>(BitsPerPixel(context.pix_fmt));
  }
  ApplyAspect(*stream.muxed, ParseAspectRatio(TextOf(video.GetAspect())));
  ApplyDiscPreset(context, TextOf(Require(profile.GetFormatParam()).GetFormatName()), frameRate);
}

double ParseAspectRatio(std::string_view text) {
  if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    // A double, so that 16:9 divides to 1.778 and not to 1.
    const double height = VarneBased::str_to_int(text.substr(colon + 1));
    return height == 0 ? 0 : VarneBased::str_to_int(text.substr(0, colon)) / height;
  }
  // Not strtod: the host's locale may have a decimal comma.
  const std::string number = VarneBased::trim_left(text, " \t\r\n+");
  // from_chars leaves this 0 when the text does not parse. It accepts neither leading blanks nor a
  // plus sign, hence the trimming.
  double ratio = 0;
  std::from_chars(number.data(), number.data() + number.size(), ratio);
  return ratio;
}

uint32_t BitsPerPixel(PixelFormat format) {
  using enum PixelFormat;
  // Averages over the picture, chroma included: 4:2:0 has 8 bits of luma and 2 + 2 of chroma, so
  // 12.
  static constexpr std::pair<PixelFormat, uint32_t> kBits[] = {
      {MonoWhite, 1},  {MonoBlack, 1}, {Gray8, 8},     {Yuv410P, 9},   {Yuv420P, 12},  {Yuvj420P, 12}, {Yuv411P, 12},
      {Uyyvyy411, 12}, {Yuyv422, 16},  {Uyvy422, 16},  {Yuv422P, 16},  {Yuvj422P, 16}, {Yuv440P, 16},  {Rgb565Le, 16},
      {Rgb555Le, 16},  {Bgr565Le, 16}, {Bgr555Le, 16}, {Yuva420P, 20}, {Rgb24, 24},    {Bgr24, 24},    {Yuv444P, 24},
      {Yuvj444P, 24},  {Pal8, 32},     {Argb, 32},     {Rgba, 32},     {Abgr, 32},     {Bgra, 32},
  };
  for (const auto& [known, bits] : kBits) {
    if (known == format) return bits;
  }
  return 0;
}

}  // namespace Quenta
