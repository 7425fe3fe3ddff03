#include "quenta/detours.h"

namespace Quenta {
namespace {

using enum PixelFormat;

// A width at which neither format ends in the middle of a group of pixels.
uint32_t WholeGroups(uint32_t width) { return (width + 7) / 8 * 8; }

PictureView ShapeLike(CPicture& picture, PixelFormat format, const PictureView& packed) {
  PictureView view = picture.ShapeWithMargins(format, WholeGroups(packed.width), packed.height);
  view.width = packed.width;
  return view;
}

// Calls `visit` with each byte of a Uyyvyy411 picture and the same sample of a Yuv411P one.
template <typename Visit>
void PairSamples(const PictureView& packed, const PictureView& planar, Visit visit) {
  struct Place {
    uint32_t plane;
    uint32_t samplesInGroup;
    uint32_t sample;
  };
  constexpr Place kGroup[] = {{1, 1, 0}, {0, 4, 0}, {0, 4, 1}, {2, 1, 0}, {0, 4, 2}, {0, 4, 3}};
  constexpr uint32_t kGroupBytes = std::size(kGroup);

  const PlaneView& bytes = packed.planes[0];
  for (uint32_t y = 0; y < bytes.rows; ++y) {
    for (uint32_t x = 0; x < bytes.rowBytes; ++x) {
      const Place& place = kGroup[x % kGroupBytes];
      visit(bytes.Row(y)[x], planar.planes[place.plane].Row(y)[x / kGroupBytes * place.samplesInGroup + place.sample]);
    }
  }
}

void ExpandBits(const PlaneView& bits, const PlaneView& gray, bool oneIsWhite) {
  for (uint32_t y = 0; y < gray.rows; ++y) {
    for (uint32_t x = 0; x < gray.rowBytes; ++x) {
      const bool one = (bits.Row(y)[x / 8] & 0x80 >> x % 8) != 0;
      gray.Row(y)[x] = one == oneIsWhite ? 255 : 0;
    }
  }
}

}  // namespace

PictureView CSourceDetour::Unpack(const PictureView& source) {
  const bool mono = source.format == MonoWhite || source.format == MonoBlack;
  if (!mono && source.format != Uyyvyy411) return source;

  const PictureView whole = ShapeLike(whole_, source.format, source);
  CopyPlanes(source, whole);
  const PictureView unpacked = ShapeLike(unpacked_, mono ? Gray8 : Yuv411P, source);
  if (mono) {
    ExpandBits(whole.planes[0], unpacked.planes[0], source.format == MonoBlack);
  } else {
    PairSamples(whole, unpacked, [](uint8_t byte, uint8_t& sample) { sample = byte; });
  }
  return unpacked;
}

PictureView CTargetDetour::Begin(const PictureView& target) {
  return target.format == Uyyvyy411 ? ShapeLike(unpacked_, Yuv411P, target) : target;
}

void CTargetDetour::Finish(const PictureView& drawn, const PictureView& target) {
  if (target.format == Uyyvyy411) PairSamples(target, drawn, [](uint8_t& byte, uint8_t sample) { byte = sample; });
}

}  // namespace Quenta
