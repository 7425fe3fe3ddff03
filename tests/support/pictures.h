// Generated pictures, and how to judge the ones that come back.
#pragma once

#include <array>
#include <vector>

#include "host/frames.h"
#include "support/files.h"

namespace Testing {

// What a picture shows: Y, Cb and Cr in video range, top row first, with chroma at half the size (rounded up).
struct Image {
  int width = 0;
  int height = 0;
  std::array<Bytes, 3> planes;

  int PlaneWidth(size_t plane) const { return plane ? (width + 1) / 2 : width; }
  int PlaneHeight(size_t plane) const { return plane ? (height + 1) / 2 : height; }
  bool operator==(const Image&) const = default;
};

// Coloured waves that drift with the number, under a bar that spells it (up to 4095). It is the same scene at every
// size, and unlike itself when flipped or mirrored. `grain` is the amplitude of a noise that makes it costly to encode.
Image MovingImage(int number, int width, int height, int grain = 0);
// The number of a MovingImage, read from its bar. It survives scaling and heavy compression.
int NumberOf(const Image& image);

Image GreyImage(uint8_t luma, int width, int height);
double MeanLuma(const Image& image);

// In dB over all three planes; 99 for equal images. Throws if the sizes differ.
double Psnr(const Image& a, const Image& b);

// How a picture lies in memory.
struct Layout {
  Quenta::PixelFormat format = Quenta::PixelFormat::Yuv420P;
  uint32_t padding = 0;  // bytes of rubbish behind each row
  bool topDown = true;
};

// An image as a host hands it over. Each plane is a heap block of exactly its size, so ASan sees any read beyond it.
class Picture {
 public:
  explicit Picture(const Image& image, const Layout& layout = {});
  // Every byte of it is `fill`.
  Picture(int width, int height, const Layout& layout, uint8_t fill);
  Picture(const Picture&) = delete;
  Picture(Picture&&) = default;

  Quenta::IRawVideoFrame* Get() { return &frame_; }
  // For the time, the repeat count and the field order.
  Host::Picture* operator->() { return &frame_; }
  Host::Picture& operator*() { return frame_; }

 private:
  std::vector<Bytes> planes_;
  Host::Picture frame_;
};

// Every PixelFormat but None.
std::vector<Quenta::PixelFormat> AllPixelFormats();
// FFmpeg's name for it.
const char* NameOf(Quenta::PixelFormat format);

}  // namespace Testing
