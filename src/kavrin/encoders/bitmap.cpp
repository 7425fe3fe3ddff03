#include "encoders/bitmap.h"

#include <algorithm>

#include "common/pictures.h"
#include "varnebased/exception.h"

namespace Quenta {

using Vfw::BITMAPINFOHEADER;

namespace {

struct BitmapFormat {
  PixelFormat format;
  uint32_t compression;
  uint16_t bitCount;
};

constexpr BitmapFormat kBitmapFormats[] = {
    {PixelFormat::Yuyv422, MakeCodecTag("YUY2"), 16},
    {PixelFormat::Bgr24, Vfw::BI_RGB, 24},
    {PixelFormat::Bgra, Vfw::BI_RGB, 32},
    {PixelFormat::Rgb555Le, Vfw::BI_RGB, 16},
};

constexpr uint64_t kMostPixels = INT32_MAX / 4;

uint32_t RowBytes(const BITMAPINFOHEADER& header) { return header.biWidth * (header.biBitCount / 8U); }

}  // namespace

BITMAPINFOHEADER MakeBitmapHeader(const InputType& input) {
  const BitmapFormat* bitmap = std::ranges::find(kBitmapFormats, input.format, &BitmapFormat::format);
  if (bitmap == std::end(kBitmapFormats) || uint64_t{input.width} * input.height > kMostPixels) {
    Raise(errBadInputFormat, kBadInputFormat);
  }
  BITMAPINFOHEADER header{
      .biSize = sizeof(BITMAPINFOHEADER),
      .biWidth = static_cast<int32_t>(input.width),
      .biHeight = static_cast<int32_t>(input.height),
      .biPlanes = 1,
      .biBitCount = bitmap->bitCount,
      .biCompression = bitmap->compression,
  };
  header.biSizeImage = BitmapPitch(header) * input.height;
  return header;
}

uint32_t BitmapPitch(const BITMAPINFOHEADER& header) {
  return header.biCompression == Vfw::BI_RGB ? (RowBytes(header) + 3) / 4 * 4 : RowBytes(header);
}

PackedPlane PackedPlane::Of(IRawVideoFrame& picture) { return Of(BorrowPicture(picture)); }

PackedPlane PackedPlane::Of(const KavrinLib::AVFrame& picture) {
  return {picture.data[0], static_cast<uint32_t>(picture.linesize[0])};
}

uint8_t* CBitmapPacker::Pack(const PackedPlane& plane, const BITMAPINFOHEADER& header) {
  const size_t pitch = BitmapPitch(header);
  if (plane.pitch == pitch) return plane.data;

  copy_.resize(header.biSizeImage);
  for (size_t row = 0; row < static_cast<size_t>(header.biHeight); ++row) {
    std::copy_n(plane.data + row * plane.pitch, RowBytes(header), &copy_[row * pitch]);
  }
  return copy_.data();
}

}  // namespace Quenta
