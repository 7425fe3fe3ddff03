#include "passes/open_encoder.h"

#include <algorithm>
#include <cstdlib>

#include "common/failures.h"
#include "common/fflibrary.h"
#include "passes/context_dump.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

using namespace KavrinLib;
using VarneBased::CCriticalSectionGuard;

bool IsH264Codec(CodecID codec) { return codec == CodecID::H264; }

void ApplyPass(OutputStream& stream, PassKind pass) {
  AVCodecContext& context = stream.Codec();
  context.flags &= ~(CODEC_FLAG_PASS1 | CODEC_FLAG_PASS2);
  if (pass == PassKind::First) {
    context.flags |= CODEC_FLAG_PASS1;
    stream.passStats = IsH264Codec(context.codec_id) ? stream.statisticsFile.emplace().GetFileName() : "";
    stream.firstPassTookPictures = false;
    context.stats_out = stream.passStats;
  } else if (pass == PassKind::Second) {
    // An encoder that shares out the bits by what the first pass saw refuses when that saw nothing, and FFmpeg's Theora
    // encoder leaks itself in refusing.
    if (stream.Is(AVMediaType::Video) && !stream.firstPassTookPictures && reads_pass_statistics(*stream.encoder)) {
      Raise(errUnexpected, kCannotOpen + std::string("\nThe first pass took no picture"));
    }
    context.flags |= CODEC_FLAG_PASS2;
    context.stats_in = stream.passStats;
  }
}

// DNxHD has two picture sizes. The pixels change shape so that the picture does not.
void MoveToDnxhdSize(AVStream& stream) {
  AVCodecContext& context = stream.codec;
  const int area = context.width * context.height;
  const bool full = std::abs(area - 1920 * 1080) < std::abs(area - 1280 * 720);
  const AVRational pixel = context.sample_aspect_ratio;
  const double displayAspect = 1.0 * pixel.num * context.width / pixel.den / context.height;

  context.width = full ? 1920 : 1280;
  context.height = full ? 1080 : 720;
  context.sample_aspect_ratio = double_to_rational(displayAspect * context.height / context.width, 255);
  stream.sample_aspect_ratio = context.sample_aspect_ratio;
}

bool OpenWithFallbacks(AVCodecContext& context, const AVCodec& encoder) {
  const auto open = [&] { return open_codec(context, encoder) >= 0; };
  if (open()) return true;

  if (context.thread_count > 1) {
    context.thread_count = 1;
    if (open()) return true;
  }
  if (context.codec_id != CodecID::Vfw) return false;

  // A compressor does not say which pixel formats it takes, so the rest of the list is tried in turn.
  const auto formats = encoder.pix_fmts;
  for (auto format = std::ranges::find(formats, context.pix_fmt); formats.end() - format > 1;) {
    context.pix_fmt = *++format;
    if (open()) return true;
  }
  return false;
}

}  // namespace

bool CodecLacksThreading(CodecID codec) {
  using enum CodecID;
  constexpr CodecID kSingleThreaded[] = {Mpeg1Video, H263, Mjpeg, RawVideo, MsMpeg4V1, MsMpeg4V2,
                                         MsMpeg4V3,  Wmv1, Wmv2,  Flv1,     Vfw};
  return std::ranges::count(kSingleThreaded, codec) > 0;
}

COpenEncoder::COpenEncoder(OutputStream& stream, PassKind pass, uint32_t threadCount) : stream_(stream) {
  if (!stream.encoder) Raise(errUnexpected, kUnknownCodec);
  AVCodecContext& context = stream.Codec();

  ApplyPass(stream, pass);
  const bool threaded = stream.Is(AVMediaType::Video) && !CodecLacksThreading(context.codec_id);
  context.thread_count = threaded ? static_cast<int>(threadCount) : 1;
  if (context.codec_id == CodecID::Dnxhd && has_possible_shape(context)) MoveToDnxhdSize(*stream.muxed);

  const CCriticalSectionGuard guard(CFFLibrary::GetLock());
  if (!OpenWithFallbacks(context, *stream.encoder)) {
    Raise(errUnexpected, kCannotOpen + ("\n" + DumpCodecContext(context)));
  }
  // Left at 0, the resampler takes the usual 5.1, which is what the encoder has chosen as well.
  if (context.channels == 6 && stream.encoder->name == std::string_view("ac3_fixed")) context.channel_layout = 0;
}

COpenEncoder::~COpenEncoder() {
  const CCriticalSectionGuard guard(CFFLibrary::GetLock());
  close_codec(stream_.Codec());
}

void COpenEncoder::GatherStatistics() {
  const AVCodecContext& context = stream_.Codec();
  if ((context.flags & CODEC_FLAG_PASS1) && !IsH264Codec(context.codec_id)) stream_.passStats += context.stats_out;
}

}  // namespace Quenta
