// Whether the second pass of FFmpeg's MPEG-family encoders will accept its bit rate.
//
// When the rate control of those encoders gives up on a second pass, FFmpeg 5.1 frees its rate equation twice on the
// way out of avcodec_open2, and the process dies. Where the rate is given up on is no simple bound: the search below
// is FFmpeg's own, step for step, on the first pass's statistics, so that the export is refused before that happens.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "kavrinlib2/detail/encoder.h"

#include <libavcodec/version.h>

// Another libavcodec may search otherwise, or fail otherwise, and the answer below would then be wrong in silence.
static_assert(LIBAVCODEC_VERSION_MAJOR == 59 && LIBAVCODEC_VERSION_MINOR == 37,
              "This replays libavcodec 59.37 (FFmpeg 5.1). Before raising the pin here and in its CMakeLists.txt, "
              "compare init_pass2, get_qscale, get_diff_limited_q, get_qminmax, modify_qscale, ff_vbv_update and the "
              "statistics that ff_rate_control_init reads, in the new libavcodec/ratecontrol.c, and the default "
              "rc_buffer_size of ff_mpv_encode_init in mpegvideo_enc.c, with the code below; and try whether a second "
              "pass that gives up on its rate still frees rc_eq twice.");

namespace KavrinLib {
namespace {

constexpr int kLambdaMax = 256 * 128 - 1;
constexpr int kSearchSteps = 40;  // from 2^16 down to 1e-7, halving
constexpr int kMostBFrames = 16;  // FFmpeg takes as many when asked for more

// As av_clip, in whole bits: where the bounds cross, the lower wins.
int Clip(int value, int least, int most) { return value < least ? least : value > most ? most : value; }

// One picture of the first pass, as the statistics describe it.
struct Picture {
  int type = AV_PICTURE_TYPE_P;
  double quantiser = 2 * FF_QP2LAMBDA;
  double textureBits = 0;
  double otherBits = 0;  // motion vectors and headers, which no quantiser changes

  double BitsAt(double q) const { return quantiser * (textureBits + 1) / q; }
  double QuantiserFor(double bits) const { return quantiser * (textureBits + 1) / bits; }
};

double PrivateNumber(const ff::CodecContext& encoder, const char* name) {
  double value = 0;
  av_opt_get_double(encoder.priv_data, name, 0, &value);
  return value;
}

// The buffer that the encoder chooses for itself when it is given a maximum rate and no buffer.
int BufferSize(const ff::CodecContext& encoder) {
  const int64_t rate = encoder.rc_max_rate;
  if (encoder.rc_buffer_size || !rate) return encoder.rc_buffer_size;
  switch (encoder.codec_id) {
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return static_cast<int>(std::max<int64_t>(rate, 15000000) * 112 / 15000000 * 16384);
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3: {
      int64_t kilobytes = 40;
      if (rate >= 15000000) {
        kilobytes = 320 + (rate - 15000000) * (760 - 320) / (38400000 - 15000000);
      } else if (rate >= 2000000) {
        kilobytes = 80 + (rate - 2000000) * (320 - 80) / (15000000 - 2000000);
      } else if (rate >= 384000) {
        kilobytes = 40 + (rate - 384000) * (80 - 40) / (2000000 - 384000);
      }
      return static_cast<int>(kilobytes * 16384);
    }
    default: return 0;
  }
}

bool HasOwnEquation(const ff::CodecContext& encoder) {
  uint8_t* equation = nullptr;
  if (av_opt_get(encoder.priv_data, "rc_eq", 0, &equation) < 0) return false;
  const bool own = equation && *equation;
  av_free(equation);
  return own;
}

// A line per picture as the first pass wrote them, and one for each picture that B-frames may have held back.
std::optional<std::vector<Picture>> ReadPictures(const ff::CodecContext& encoder, const std::string& statistics) {
  const bool fields = encoder.codec_id == AV_CODEC_ID_MPEG2VIDEO && (encoder.flags & AV_CODEC_FLAG_INTERLACED_DCT);
  const int rows = fields ? (encoder.height + 31) / 32 * 2 : (encoder.height + 15) / 16;
  const int columns = (encoder.width + 15) / 16;
  const double macroblocks = static_cast<double>(columns) * rows;
  const size_t lines = std::ranges::count(statistics, ';');
  if (lines == 0) return std::nullopt;
  std::vector<Picture> pictures(lines + std::clamp(encoder.max_b_frames, 0, kMostBFrames),
                                Picture{.otherBits = macroblocks + 10});

  size_t start = 0;
  for (size_t line = 0; line < lines; ++line) {
    int number = 0;
    int type = 0;
    float quantiser = 0;
    int iTexture = 0;
    int pTexture = 0;
    int motion = 0;
    int other = 0;
    if (std::sscanf(statistics.c_str() + start, " in:%d out:%*d type:%d q:%f itex:%d ptex:%d mv:%d misc:%d", &number,
                    &type, &quantiser, &iTexture, &pTexture, &motion, &other) != 7 ||
        number < 0 || static_cast<size_t>(number) >= pictures.size() || type < 0 || type > AV_PICTURE_TYPE_S) {
      return std::nullopt;
    }
    pictures[number] = {type, quantiser, static_cast<double>(iTexture) + pTexture, static_cast<double>(motion) + other};
    start = statistics.find(';', start) + 1;
  }
  return pictures;
}

class SecondPassSearch {
 public:
  SecondPassSearch(const ff::CodecContext& encoder, std::vector<Picture> pictures)
      : encoder_(encoder),
        pictures_(std::move(pictures)),
        framesPerSecond_(1 / av_q2d(encoder.time_base) / std::max(encoder.ticks_per_frame, 1)),
        bufferSize_(BufferSize(encoder)),
        minRate_(static_cast<double>(encoder.rc_min_rate) / framesPerSecond_),
        maxRate_(static_cast<double>(encoder.rc_max_rate) / framesPerSecond_),
        aggressivity_(PrivateNumber(encoder, "rc_buf_aggressivity")),
        squish_(PrivateNumber(encoder, "rc_qsquish")),
        modulation_(PrivateNumber(encoder, "rc_qmod_amp")),
        modulationPeriod_(static_cast<int>(PrivateNumber(encoder, "rc_qmod_freq"))),
        lambdaMin_(static_cast<int>(PrivateNumber(encoder, "lmin"))),
        lambdaMax_(static_cast<int>(PrivateNumber(encoder, "lmax"))) {
    maxVbvUse_ = encoder.rc_max_available_vbv_use;
    if (maxVbvUse_ == 0 && bufferSize_) {
      maxVbvUse_ =
          encoder.rc_max_rate
              ? std::clamp(static_cast<double>(encoder.rc_max_rate) / (bufferSize_ * framesPerSecond_), 1.0 / 3, 1.0)
              : 1.0;
    }
    lastQuantiser_.fill(5 * FF_QP2LAMBDA);
  }

  bool Succeeds() {
    const double available =
        std::floor(static_cast<double>(encoder_.bit_rate) * static_cast<double>(pictures_.size()) / framesPerSecond_);
    double constant = 0;
    for (const Picture& picture : pictures_) constant += picture.otherBits;
    if (!std::isfinite(available) || available < constant) return false;

    int tooBig = 0;
    double rateFactor = 0;
    double expected = 0;
    for (double step = 256 * 256; step > 0.0000001; step *= 0.5) {
      rateFactor += step;
      expected = ExpectedBits(rateFactor);
      if (expected > available) {
        rateFactor -= step;
        ++tooBig;
      }
    }
    return tooBig == 0 || (tooBig < kSearchSteps && std::abs(expected / available - 1) <= 0.01);
  }

 private:
  double ExpectedBits(double rateFactor) {
    const size_t count = pictures_.size();
    std::vector<double> q(count);
    for (size_t i = 0; i < count; ++i) {
      q[i] = QuantiserAt(pictures_[i], rateFactor);
      lastQuantiser_[pictures_[i].type] = q[i];
    }
    for (size_t i = count > 300 ? count - 300 : 0; i < count; ++i) q[i] = LimitDifference(pictures_[i], q[i]);
    for (size_t i = count; i-- > 0;) q[i] = LimitDifference(pictures_[i], q[i]);

    const int width = static_cast<int>(encoder_.qblur * 4) | 1;
    double expected = 0;
    const int half = bufferSize_ / 2;  // in whole bits, as FFmpeg starts it
    bufferIndex_ = half;
    for (size_t i = 0; i < count; ++i) {
      double sum = 0;
      double weights = 0;
      for (int j = 0; j < width; ++j) {
        const ptrdiff_t index = static_cast<ptrdiff_t>(i) + j - width / 2;
        if (index < 0 || index >= static_cast<ptrdiff_t>(count) || pictures_[index].type != pictures_[i].type) continue;
        const int distance = j - width / 2;
        const double weight =
            encoder_.qblur == 0
                ? 1
                : std::exp(-static_cast<double>(distance * distance) / (encoder_.qblur * encoder_.qblur));
        sum += q[index] * weight;
        weights += weight;
      }
      const Picture& picture = pictures_[i];
      double bits = picture.BitsAt(Bounded(picture, sum / weights, i)) + picture.otherBits;
      bits += 8 * UpdateBuffer(static_cast<int>(bits));
      expected += bits;
    }
    return expected;
  }

  // The rate equation "tex^qComp", scaled.
  double QuantiserAt(const Picture& picture, double rateFactor) const {
    const double texture = picture.textureBits * picture.quantiser;
    const double bits = std::max(std::pow(texture, encoder_.qcompress) * rateFactor, 0.0) + 1;
    double q = picture.QuantiserFor(bits);
    if (picture.type == AV_PICTURE_TYPE_I && encoder_.i_quant_factor < 0) {
      q = -q * encoder_.i_quant_factor + encoder_.i_quant_offset;
    } else if (picture.type == AV_PICTURE_TYPE_B && encoder_.b_quant_factor < 0) {
      q = -q * encoder_.b_quant_factor + encoder_.b_quant_offset;
    }
    return std::max(q, 1.0);
  }

  double LimitDifference(const Picture& picture, double q) {
    const int type = picture.type;
    if (type == AV_PICTURE_TYPE_I && (encoder_.i_quant_factor > 0 || lastNonB_ == AV_PICTURE_TYPE_P)) {
      q = lastQuantiser_[AV_PICTURE_TYPE_P] * std::abs(encoder_.i_quant_factor) + encoder_.i_quant_offset;
    } else if (type == AV_PICTURE_TYPE_B && encoder_.b_quant_factor > 0) {
      q = lastQuantiser_[lastNonB_] * encoder_.b_quant_factor + encoder_.b_quant_offset;
    }
    q = std::max(q, 1.0);
    if (lastNonB_ == type || type != AV_PICTURE_TYPE_I) {
      const double last = lastQuantiser_[type];
      const double most = FF_QP2LAMBDA * encoder_.max_qdiff;
      if (q > last + most) {
        q = last + most;
      } else if (q < last - most) {
        q = last - most;
      }
    }
    lastQuantiser_[type] = q;
    if (type != AV_PICTURE_TYPE_B) lastNonB_ = type;
    return q;
  }

  std::pair<int, int> Range(int type) const {
    double factor = 1;
    double offset = 0;
    if (type == AV_PICTURE_TYPE_B) {
      factor = std::abs(encoder_.b_quant_factor);
      offset = encoder_.b_quant_offset;
    } else if (type == AV_PICTURE_TYPE_I) {
      factor = std::abs(encoder_.i_quant_factor);
      offset = encoder_.i_quant_offset;
    }
    const auto scale = [&](int lambda) {
      return std::clamp(static_cast<int>(std::trunc(lambda * factor + offset + 0.5)), 1, kLambdaMax);
    };
    const int least = scale(lambdaMin_);
    return {least, std::max(scale(lambdaMax_), least)};
  }

  // The quantiser within what the buffer and the type allow.
  double Bounded(const Picture& picture, double q, size_t number) const {
    const auto [least, most] = Range(picture.type);
    if (modulationPeriod_ && number % modulationPeriod_ == 0 && picture.type == AV_PICTURE_TYPE_P) q *= modulation_;

    if (bufferSize_ != 0) {
      const double size = bufferSize_;
      if (minRate_ != 0) {
        const double fill = std::clamp(2 * (size - bufferIndex_) / size, 0.0001, 1.0);
        q *= std::pow(fill, 1 / aggressivity_);
        const double bits = std::max((minRate_ - size + bufferIndex_) * encoder_.rc_min_vbv_overflow_use, 1.0);
        q = std::min(q, picture.QuantiserFor(bits));
      }
      if (maxRate_ != 0) {
        const double fill = std::clamp(2 * bufferIndex_ / size, 0.0001, 1.0);
        q /= std::pow(fill, 1 / aggressivity_);
        q = std::max(q, picture.QuantiserFor(std::max(bufferIndex_ * maxVbvUse_, 1.0)));
      }
    }
    if (squish_ == 0 || least == most) return std::clamp(q, static_cast<double>(least), static_cast<double>(most));
    const double low = std::log(least);
    const double high = std::log(most);
    const double position = 1 / (1 + std::exp(-4 * ((std::log(q) - low) / (high - low) - 0.5)));
    return std::exp(position * (high - low) + low);
  }

  // The bytes of stuffing that the buffer model adds after a picture of this many bits.
  int UpdateBuffer(int bits) {
    const int size = bufferSize_;
    if (!size) return 0;
    bufferIndex_ = std::max(bufferIndex_ - bits, 0.0);
    const int left = static_cast<int>(size - bufferIndex_ - 1);
    bufferIndex_ += Clip(left, static_cast<int>(minRate_), static_cast<int>(maxRate_));
    if (bufferIndex_ <= size) return 0;
    int stuffing = static_cast<int>(std::ceil((bufferIndex_ - size) / 8));
    if (stuffing < 4 && encoder_.codec_id == AV_CODEC_ID_MPEG4) stuffing = 4;
    bufferIndex_ -= 8 * stuffing;
    return stuffing;
  }

  const ff::CodecContext& encoder_;
  const std::vector<Picture> pictures_;
  const double framesPerSecond_;
  const int bufferSize_;
  const double minRate_;
  const double maxRate_;
  const double aggressivity_;
  const double squish_;
  const double modulation_;
  const int modulationPeriod_;
  const int lambdaMin_;
  const int lambdaMax_;
  double maxVbvUse_ = 0;
  std::array<double, AV_PICTURE_TYPE_S + 1> lastQuantiser_{};
  int lastNonB_ = AV_PICTURE_TYPE_NONE;
  double bufferIndex_ = 0;
};

}  // namespace

// Private data begins with an AVClass only where the codec has options of its own: the DVB subtitle encoder's, for one,
// does not, so the look-up asks the codec's class.
bool UsesMpegRateControl(const ff::Codec& codec) {
  const AVClass* options = codec.priv_class;
  return options && av_opt_find(&options, "rc_eq", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

bool SecondPassMeetsItsRate(const ff::CodecContext& encoder, const std::string& statistics) {
  if (!UsesMpegRateControl(*encoder.codec)) return true;
  // FFmpeg reads the statistics without bounds: an empty text past its end, and a picture number outside the count
  // into an assertion that stops the process. So none reach it that do not read back whole here.
  std::optional<std::vector<Picture>> pictures = ReadPictures(encoder, statistics);
  if (!pictures) return false;
  // A rate equation of the caller's is not foreseen here.
  return HasOwnEquation(encoder) || SecondPassSearch(encoder, std::move(*pictures)).Succeeds();
}

}  // namespace KavrinLib
