/*
 * Draws test pictures that carry their own number, and lays them out in the pixel formats of the
 * table. MovingImage paints drifting waves in each plane and a bar of light and dark cells over
 * the luma; NumberOf reads the number back from that bar, and Psnr measures how far two images
 * differ. A Picture converts such an image and copies it into a host's frame, with row padding and
 * in either row order. The bar's painter and reader share its constants and must change together.
 */
#include "support/pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <stdexcept>

#include "support/av.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace Testing {
namespace {

using Quenta::PixelFormat;

// Each cell holds one bit, so numbers from 0 to 4095 can be told apart; 4096 would look like 0.
constexpr int kBarCells = 12;
constexpr int kBarsPerHeight = 6;

// Deliberately not the module's own table, so that a wrong row in either shows.
constexpr std::pair<PixelFormat, const char*> kFormatNames[] = {
    {PixelFormat::Yuv420P, "yuv420p"},   {PixelFormat::Yuyv422, "yuyv422"},     {PixelFormat::Rgb24, "rgb24"},
    {PixelFormat::Bgr24, "bgr24"},       {PixelFormat::Yuv422P, "yuv422p"},     {PixelFormat::Yuv444P, "yuv444p"},
    {PixelFormat::Yuv410P, "yuv410p"},   {PixelFormat::Yuv411P, "yuv411p"},     {PixelFormat::Gray8, "gray"},
    {PixelFormat::MonoWhite, "monow"},   {PixelFormat::MonoBlack, "monob"},     {PixelFormat::Pal8, "pal8"},
    {PixelFormat::Yuvj420P, "yuvj420p"}, {PixelFormat::Yuvj422P, "yuvj422p"},   {PixelFormat::Yuvj444P, "yuvj444p"},
    {PixelFormat::Uyvy422, "uyvy422"},   {PixelFormat::Uyyvyy411, "uyyvyy411"}, {PixelFormat::Argb, "argb"},
    {PixelFormat::Rgba, "rgba"},         {PixelFormat::Abgr, "abgr"},           {PixelFormat::Bgra, "bgra"},
    {PixelFormat::Yuv440P, "yuv440p"},   {PixelFormat::Yuva420P, "yuva420p"},   {PixelFormat::Rgb565Be, "rgb565be"},
    {PixelFormat::Rgb565Le, "rgb565le"}, {PixelFormat::Rgb555Be, "rgb555be"},   {PixelFormat::Rgb555Le, "rgb555le"},
    {PixelFormat::Bgr565Be, "bgr565be"}, {PixelFormat::Bgr565Le, "bgr565le"},   {PixelFormat::Bgr555Be, "bgr555be"},
    {PixelFormat::Bgr555Le, "bgr555le"}, {PixelFormat::Yuva444P, "yuva444p"},
};

// `count` values of a sine that makes `periods` turns across them.
std::vector<double> Wave(int count, double periods, double phase, double amplitude) {
  std::vector<double> wave(count);
  for (int i = 0; i < count; ++i) {
    // Sampling at the middle of each step makes the wave depend on the share of the way across,
    // not on the count, so the same scene can be drawn at another size and compared with a scaled
    // picture.
    wave[i] = amplitude * std::sin(2 * std::numbers::pi * (periods * (i + 0.5) / count + phase));
  }
  return wave;
}

void PaintWaves(Image& image, size_t plane, int number) {
  const int width = image.PlaneWidth(plane);
  const int height = image.PlaneHeight(plane);
  // Mild enough for every colour to exist in RGB, and strong enough for a grey picture to fall below 32 dB.
  const double amplitude = plane ? 13 : 30;
  const auto shift = static_cast<double>(plane) / 3;
  const auto across = Wave(width, plane ? 1 : 3, shift + number * 0.02, amplitude);
  const auto down = Wave(height, plane ? 0.75 : 1.25, shift - number * 0.013, amplitude);
  uint8_t* pixel = image.planes[plane].data();
  for (const double vertical : down) {
    // The half makes the cast round to the nearest value. Two waves of 30 keep luma between 68 and
    // 188, so the sum always fits the byte.
    for (const double horizontal : across) *pixel++ = static_cast<uint8_t>(128.5 + horizontal + vertical);
  }
}

void PaintBar(Image& image, int number) {
  // The cells melt into each other and into the scene, so that the bar is as kind to scalers as the waves are.
  const double barHeight = static_cast<double>(image.height) / kBarsPerHeight;
  for (int y = 0; y + 0.5 < barHeight; ++y) {
    const double fade = std::sin(std::numbers::pi * (y + 0.5) / barHeight);
    for (int x = 0; x < image.width; ++x) {
      const double cell = (x + 0.5) * kBarCells / image.width;
      const double weight = fade * std::abs(std::sin(std::numbers::pi * cell));
      uint8_t& pixel = image.planes[0][y * image.width + x];
      // Bit 0 is the leftmost cell: number 5 gives light cells 0 and 2, and dark ones elsewhere.
      // 190 and 66 lie equally far from the 128 at which NumberOf divides them.
      pixel = static_cast<uint8_t>(std::lerp(pixel, number >> static_cast<int>(cell) & 1 ? 190 : 66, weight) + 0.5);
    }
  }
}

// libswscale writes neither of these two formats, so each is made from its nearest relative.
AVPixelFormat WritableRelative(AVPixelFormat format) {
  if (format == AV_PIX_FMT_PAL8) return AV_PIX_FMT_GRAY8;
  return format == AV_PIX_FMT_UYYVYY411 ? AV_PIX_FMT_YUV411P : format;
}

Bytes PackUyyvyy(const AVFrame& planar, uint32_t row) {
  const auto line = [&](int plane) { return planar.data[plane] + row * planar.linesize[plane]; };
  Bytes packed;
  // Four pixels share one U and one V and take six bytes, U Y Y V Y Y, so a row of 320 pixels
  // becomes 480 bytes.
  for (int x = 0; x < planar.width; x += 4) {
    const uint8_t* luma = line(0) + x;
    packed.insert(packed.end(), {line(1)[x / 4], luma[0], luma[1], line(2)[x / 4], luma[2], luma[3]});
  }
  return packed;
}

// The bytes in a row of the plane, and its rows. Unlike FFmpeg's, a host's chroma rounds down.
std::pair<uint32_t, uint32_t> PlaneSize(AVPixelFormat format, int plane, int width, int height) {
  const AVPixFmtDescriptor& description = *av_pix_fmt_desc_get(format);
  // In yuv420p a width of 5 has 2 chroma bytes here, where FFmpeg would have 3.
  if (plane == 1 || plane == 2) return {width >> description.log2_chroma_w, height >> description.log2_chroma_h};
  if (description.flags & AV_PIX_FMT_FLAG_PLANAR) return {width, height};
  if (description.flags & AV_PIX_FMT_FLAG_BITSTREAM) return {(width + 7) / 8, height};
  // Padded bits count the unused ones too: a 15-bit RGB pixel takes 16, so 320 pixels make 640
  // bytes.
  return {width * av_get_padded_bits_per_pixel(&description) / 8, height};
}

Bytes GreyPalette() {
  Bytes palette;
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<uint8_t>(i);
    // Entry i is grey level i, so luma bytes serve unchanged as palette indexes.
    palette.insert(palette.end(), {level, level, level, 0xFF});
  }
  return palette;
}

}  // namespace

Image GreyImage(uint8_t luma, int width, int height) {
  Image image{width, height};
  for (size_t i = 0; i < image.planes.size(); ++i) {
    image.planes[i].assign(static_cast<size_t>(image.PlaneWidth(i)) * image.PlaneHeight(i), i ? 128 : luma);
  }
  return image;
}

Image MovingImage(int number, int width, int height, int grain) {
  Image image = GreyImage(0, width, height);
  for (size_t i = 0; i < image.planes.size(); ++i) PaintWaves(image, i, number);
  PaintBar(image, number);
  if (grain) {
    // Seeding by number gives a picture the same grain each time it is drawn. This generator turns
    // a seed of 0 into 1, so without the added 1, pictures 0 and 1 would share their grain.
    std::minstd_rand random(number + 1);
    for (uint8_t& pixel : image.planes[0]) pixel = static_cast<uint8_t>(pixel + random() % (2 * grain + 1) - grain);
  }
  return image;
}

int NumberOf(const Image& image) {
  // The middle row of the bar, where its cells are strongest: row 20 at a height of 240.
  const uint8_t* row = &image.planes[0].at(image.height / (2 * kBarsPerHeight) * image.width);
  int number = 0;
  for (int cell = 0; cell < kBarCells; ++cell) {
    // Reads the centre of the cell: at a width of 320, cell 1 is read at column 40.
    if (row[(2 * cell + 1) * image.width / (2 * kBarCells)] > 128) number |= 1 << cell;
  }
  return number;
}

double MeanLuma(const Image& image) {
  return std::accumulate(image.planes[0].begin(), image.planes[0].end(), 0.0) / (image.width * image.height);
}

double Psnr(const Image& a, const Image& b) {
  // inner_product does not check the length of its second range, so unequal sizes must be turned
  // away first.
  if (a.width != b.width || a.height != b.height) {
    const auto size = [](const Image& i) { return std::to_string(i.width) + "x" + std::to_string(i.height); };
    throw std::invalid_argument("Cannot compare " + size(a) + " with " + size(b));
  }
  int64_t squares = 0;
  size_t count = 0;
  for (size_t i = 0; i < a.planes.size(); ++i) {
    squares = std::inner_product(a.planes[i].begin(), a.planes[i].end(), b.planes[i].begin(), squares, std::plus(),
                                 [](int x, int y) { return (x - y) * (x - y); });
    count += a.planes[i].size();
  }
  // Identical pictures would divide by zero, so they get 99. An error of 1 in every sample gives
  // about 48.1 dB.
  return squares ? 10 * std::log10(255.0 * 255 * static_cast<double>(count) / static_cast<double>(squares)) : 99;
}

Picture::Picture(int width, int height, const Layout& layout, uint8_t fill) {
  frame_.format = layout.format;
  frame_.width = width;
  frame_.height = height;
  frame_.topDown = layout.topDown;

  const AVPixelFormat format = av_get_pix_fmt(NameOf(layout.format));
  for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
    const auto [rowBytes, rows] = PlaneSize(format, plane, width, height);
    const uint32_t pitch = rowBytes + layout.padding;
    // The frame points into the buffers in planes_, so these may be overwritten later but not
    // resized. In rgb24, with a width of 320 and a padding of 16, rows hold 960 bytes and start
    // 976 apart.
    frame_.planes.push_back({planes_.emplace_back(size_t{pitch} * rows, fill).data(), rowBytes, pitch, rows});
  }
  // FFmpeg counts a single plane for pal8, so the palette has to be added on its own.
  if (format == AV_PIX_FMT_PAL8) frame_.planes.push_back({planes_.emplace_back(GreyPalette()).data()});
}

Picture::Picture(const Image& image, const Layout& layout) : Picture(image.width, image.height, layout, 0xEE) {
  const AVPixelFormat format = av_get_pix_fmt(NameOf(layout.format));
  const FramePtr source = ToFrame(image, WritableRelative(format));
  for (size_t i = 0; i < planes_.size(); ++i) {
    const Host::Picture::Plane& plane = frame_.planes[i];
    for (uint32_t row = 0; row < plane.rows; ++row) {
      const Bytes packed = format == AV_PIX_FMT_UYYVYY411 ? PackUyyvyy(*source, row) : Bytes();
      const uint8_t* line = packed.empty() ? source->data[i] + row * source->linesize[i] : packed.data();
      std::copy_n(line, plane.rowBytes,
                  planes_[i].data() + plane.pitch * (layout.topDown ? row : plane.rows - 1 - row));
    }
  }
}

std::vector<PixelFormat> AllPixelFormats() {
  std::vector<PixelFormat> formats;
  for (const auto& row : kFormatNames) formats.push_back(row.first);
  return formats;
}

const char* NameOf(PixelFormat format) {
  for (const auto& [known, name] : kFormatNames) {
    if (known == format) return name;
  }
  throw std::invalid_argument("No such pixel format");
}

}  // namespace Testing
