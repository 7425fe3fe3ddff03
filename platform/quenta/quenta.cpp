/*
 * Stateless helpers: a memory copy, a lookup of FFmpeg's format names, and a bitrate estimate from
 * codec name and picture size.
 */
#include "quenta/quenta.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "quenta/av_pixel_format.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Quenta {
namespace {

// The bits that a pixel needs to look good. Codecs go by many names, so a part of the name decides.
double BitsPerPixel(std::string_view codec) {
  constexpr std::pair<std::string_view, double> kByName[] = {
      {"264", 0.12}, {"265", 0.08}, {"hevc", 0.08}, {"vp9", 0.08}, {"mpeg1", 0.45}, {"mpeg2", 0.45}, {"jpeg", 1.2},
  };
  // The first part found decides, so the order matters for a name that holds two.
  for (const auto& [part, bits] : kByName) {
    if (codec.find(part) != std::string_view::npos) return bits;
  }
  return 0.2;
}

}  // namespace

void QuentaMemCopy(void* destination, const void* source, uint32_t count) {
  // memcpy asks for valid pointers even for zero bytes, so a null with a count of 0 stops here.
  if (count != 0) std::memcpy(destination, source, count);
}

PixelFormat QuentaColorSpaceNameToValue(const char* name) {
  return name ? FromAVPixelFormat(av_get_pix_fmt(name)) : PixelFormat::None;
}

int32_t QuentaMapBitrateCode(const char* codec, int32_t width, int32_t height, int32_t code) {
  if (code > 0) return code;

  constexpr double kUsualFrameRate = 25;
  constexpr double kLowestKbps = 200;
  constexpr double kHighestKbps = 200'000;
  // The product is a double from its first factor on, so the size cannot overflow an int. For
  // "h264" at 1920x1080 it is 6220.8, returned as 6220.
  const double kbps = BitsPerPixel(codec ? codec : "") * width * height * kUsualFrameRate / 1000;
  return static_cast<int32_t>(std::clamp(kbps, kLowestKbps, kHighestKbps));
}

}  // namespace Quenta
