/*
 * Makes pictures in any supported pixel format from a scene, a function from position to colour,
 * and compares pictures with such a scene. Writing and comparing share ForEachSample, which finds
 * samples through FFmpeg's description of the format, so it does not depend on the library's own
 * layout being right. Plane memory comes from GuardedBlock, whose neighbouring pages cannot be
 * accessed, so a step over the edge stops the program at once. FirstDifference returns an empty
 * string when picture and scene agree.
 */
#include "guarded_picture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "quenta/av_pixel_format.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Quenta {
namespace {

// One component of one pixel, found through FFmpeg's description of the format and not through the plane table.
struct Sample {
  // Start of the row in its plane. The position x, y runs from 0 to 1 over the picture, so the
  // same scene fits pictures of different sizes.
  uint8_t* row;
  int column;  // in samples of this component
  int component;
  double x;
  double y;
};

const AVPixFmtDescriptor& Describe(PixelFormat format) { return *av_pix_fmt_desc_get(ToAVPixelFormat(format)); }

// FFmpeg's description cannot express the order U Y Y V Y Y.
int ByteOf(PixelFormat format, int component, int column) {
  if (format == PixelFormat::Uyyvyy411) {
    // Six bytes carry four lumas and one sample of each chroma. Luma column 3 lies at 3 / 2 * 3 +
    // 1 + 1 = 5, and the second chroma of each group at byte 3.
    return component == 0 ? column / 2 * 3 + 1 + column % 2 : column * 6 + (component - 1) * 3;
  }
  const AVComponentDescriptor& place = Describe(format).comp[component];
  return Describe(format).flags & AV_PIX_FMT_FLAG_BITSTREAM ? column / 8
                                                            : column * place.step + std::max(place.offset, 0);
}

void ForEachSample(IRawVideoFrame& picture, const std::function<void(const Sample&)>& visit) {
  const PixelFormat format = picture.GetPixelFormat();
  const AVPixFmtDescriptor& description = Describe(format);
  uint32_t width = 0;
  uint32_t height = 0;
  picture.GetSize(&width, &height);

  for (int component = 0; component < description.nb_components; ++component) {
    const bool chroma = component == 1 || component == 2;
    const int across = chroma ? description.log2_chroma_w : 0;
    const int down = chroma ? description.log2_chroma_h : 0;
    uint32_t rowBytes = 0;
    uint32_t pitch = 0;
    uint32_t rows = 0;
    // The plane comes from FFmpeg's description, but address, pitch and row count come from the
    // picture under test.
    uint8_t* data = picture.GetPlane(description.comp[component].plane, &rowBytes, &pitch, &rows);
    for (uint32_t y = 0; y < rows; ++y) {
      // y counts from the top of the image. In a bottom-up picture the top row is stored last.
      uint8_t* row = data + size_t{pitch} * (picture.IsTopDown() ? y : rows - 1 - y);
      // Rounds chroma up: a width of 5 with halved chroma visits 0, 1 and 2, as 4 is still below
      // 5. The check below stops earlier if the plane's row has no room for that sample.
      for (int x = 0; uint32_t(x << across) < width; ++x) {
        if (uint32_t(ByteOf(format, component, x)) >= rowBytes) break;
        // A sample stands for the middle of the first pixel it covers. Chroma column 1 at half
        // width is pixel 2, so in a picture 8 wide x is 2.5 / 8.
        visit({row, x, component, ((x << across) + 0.5) / width, ((y << down) + 0.5) / height});
      }
    }
  }
}

// BT.601, on a scale of 0 to 255.
int ComponentOf(PixelFormat format, int component, const Rgb& color) {
  if (component == 3) return 255;
  if (Describe(format).flags & AV_PIX_FMT_FLAG_RGB) return color[component];

  const double luma = 0.299 * color[0] + 0.587 * color[1] + 0.114 * color[2];
  if (format == PixelFormat::MonoWhite) return 255 - std::lround(luma);
  // Formats with a single component and FFmpeg's "yuvj" ones use all values. The others put luma
  // into 16 to 235, so white is 235.
  const bool fullRange = Describe(format).nb_components == 1 || std::strchr(Describe(format).name, 'j');
  if (component == 0) return std::lround(fullRange ? luma : 16 + luma * 219 / 255);
  const double difference = component == 1 ? (color[2] - luma) / 1.772 : (color[0] - luma) / 1.402;
  // Pure blue at full range comes to 255.5 and would round to 256, hence the cap.
  return std::min<int>(255, std::lround(128 + difference * (fullRange ? 1 : 224.0 / 255)));
}

int MaxValue(PixelFormat format, int component) { return (1 << Describe(format).comp[component].depth) - 1; }

void Write(PixelFormat format, const Sample& sample, int value) {
  if (format == PixelFormat::Uyyvyy411) {
    sample.row[ByteOf(format, sample.component, sample.column)] = value;
    return;
  }
  // Scales to the depth of the component with rounding: 200 in five bits is (200 * 31 + 127) / 255
  // = 24. Read turns that back into 197, a loss that FirstDifference allows for.
  const uint16_t word = (value * MaxValue(format, sample.component) + 127) / 255;
  // FFmpeg picks the plane by itself, so each entry holds the same row. With the row already
  // found, pitch and y are 0.
  uint8_t* data[4] = {sample.row, sample.row, sample.row, sample.row};
  const int pitch[4] = {};
  av_write_image_line(&word, data, pitch, &Describe(format), sample.column, 0, sample.component, 1);
}

int Read(PixelFormat format, const Sample& sample) {
  if (format == PixelFormat::Uyyvyy411) return sample.row[ByteOf(format, sample.component, sample.column)];
  uint16_t word = 0;
  const uint8_t* data[4] = {sample.row, sample.row, sample.row, sample.row};
  const int pitch[4] = {};
  av_read_image_line(&word, data, pitch, &Describe(format), sample.column, 0, sample.component, 1, 0);
  return word * 255 / MaxValue(format, sample.component);
}

uint32_t* PaletteOf(IRawVideoFrame& picture) {
  uint32_t unused = 0;
  // The palette is plane 1 and holds 32-bit entries with alpha on top, then red, green and blue.
  return reinterpret_cast<uint32_t*>(picture.GetPlane(1, &unused, &unused, &unused));
}

}  // namespace

GuardedBlock::GuardedBlock(size_t size, Guard guard) {
  const size_t page = sysconf(_SC_PAGESIZE);
  // Whole pages, since protection works by the page: 5000 bytes take 8192 where a page has 4096.
  // One page more on each side stays closed.
  const size_t usable = (size + page - 1) / page * page;
  mappingSize_ = usable + 2 * page;
  mapping_ = static_cast<uint8_t*>(mmap(nullptr, mappingSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  mprotect(mapping_ + page, usable, PROT_READ | PROT_WRITE);
  // Behind puts the end of the data right against the closing page, so one byte too far faults.
  // Otherwise the data begins right after the front page, which catches steps backwards.
  data_ = mapping_ + page + (guard == Guard::Behind ? usable - size : 0);
}

GuardedBlock::~GuardedBlock() { munmap(mapping_, mappingSize_); }

std::ostream& operator<<(std::ostream& out, const PictureType& type) {
  return out << Describe(type.format).name << ' ' << type.width << 'x' << type.height
             << (type.topDown ? "" : " bottom-up");
}

GuardedPicture::GuardedPicture(const PictureType& type, const Scene& scene, Guard guard, uint32_t rowPadding)
    : CVideoFrameBase(false, type.format, type.width, type.height, type.topDown) {
  for (PlaneRecord& plane : Planes()) {
    // A vertical factor of 0 marks the palette, which has no rows and gets 256 entries of four
    // bytes.
    const bool palette = plane.verticalFactor == 0;
    plane.pitch = palette ? 0 : plane.rowBytes + rowPadding;
    // The last row has no padding: four rows of 100 bytes with 28 between them take 128 * 4 - 28 =
    // 484. Touching padding after the last row therefore hits the guard.
    const size_t size = plane.rows ? size_t{plane.pitch} * plane.rows - rowPadding : 0;
    plane.data = blocks_.emplace_back(palette ? 1024 : size, guard).data();
  }

  std::vector<Rgb> colors;
  ForEachSample(*this, [&](const Sample& sample) {
    const Rgb color = scene(sample.x, sample.y);
    if (type.format != PixelFormat::Pal8) {
      return Write(type.format, sample, ComponentOf(type.format, sample.component, color));
    }
    // Colours get their palette index in the order they are met. The index is stored in one byte,
    // so a scene for this format may have at most 256 colours.
    const size_t index = std::find(colors.begin(), colors.end(), color) - colors.begin();
    if (index == colors.size()) colors.push_back(color);
    PaletteOf(*this)[index] = 0xFF000000 | color[0] << 16 | color[1] << 8 | color[2];
    sample.row[sample.column] = index;
  });
}

std::vector<PixelFormat> AllPixelFormats() {
  std::vector<PixelFormat> formats;
  for (int value = 0; value <= 60; ++value) {
    // A value counts as a format if the library can lay out its planes, so gaps in the numbering
    // drop out.
    if (LayOutPlanes(PixelFormat{value}, 1, 1).count != 0) formats.push_back(PixelFormat{value});
  }
  return formats;
}

std::string FirstDifference(IRawVideoFrame& picture, const Scene& scene, int tolerance, double blur) {
  const PixelFormat format = picture.GetPixelFormat();
  std::ostringstream report;
  int samples = 0;
  int misses = 0;
  const auto compare = [&](const Sample& sample, int found, int expected, int step) {
    ++samples;
    // The counter moves only on a miss. The first one goes on to the report, and later ones are
    // just counted.
    if (std::abs(found - expected) <= tolerance + step || misses++ > 0) return;
    report << "component " << sample.component << " at " << sample.x << ", " << sample.y << " is " << found << ", not "
           << expected;
  };

  ForEachSample(picture, [&](const Sample& sample) {
    const Rgb color = scene(sample.x, sample.y);
    for (const double dx : {-blur, blur}) {
      for (const double dy : {-blur, blur}) {
        // Samples near an edge of the scene are left out: if a corner at the distance of blur has
        // another colour, scaling or filtering may have mixed the two.
        if (scene(sample.x + dx, sample.y + dy) != color) return;
      }
    }
    if (format == PixelFormat::Pal8) {
      const uint32_t entry = PaletteOf(picture)[sample.row[sample.column]];
      // Takes red, green and blue from the top down, with more leeway for blue.
      for (int i = 0; i < 3; ++i) compare(sample, entry >> (16 - 8 * i) & 255, color[i], i == 2 ? 85 : 37);
    } else {
      const int levels = MaxValue(format, sample.component);
      // Coarse formats get one step of leeway and 1 for rounding: five bits have 31 levels, so 255
      // / 31 + 1 = 9. Formats of one or eight bits get none beyond the tolerance.
      compare(sample, Read(format, sample), ComponentOf(format, sample.component, color),
              levels == 1 || levels == 255 ? 0 : 255 / levels + 1);
    }
  });
  // Dithering to one bit strews a few black pixels over what is nearly white.
  const bool dithered = tolerance > 0 && MaxValue(format, 0) == 1;
  // Fewer than one miss in 25 is forgiven: of 1000 samples, 39 may be wrong but not 40.
  return dithered && misses * 25 < samples ? "" : report.str();
}

}  // namespace Quenta
