/*
 * Scenes are drawn into pictures that border unmapped pages, then converted, flipped or padded,
 * and the results are checked against the same scene functions. A stray read beyond a source's
 * guarded end therefore stops the run, while a wrong sample shows up in FirstDifference.
 * ExpectTight checks layout; RowsOf and BytesOf copy results out, so that two ways of making a
 * picture can be compared byte for byte. A result belongs to the converter or crop object that
 * gave it, and a converter draws its next picture over the last one, so a test must finish with a
 * result, or copy it, before converting again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <vector>

#include "guarded_picture.h"
#include "quenta/quenta.h"

extern "C" {
#include <libavutil/log.h>
}

// FFmpeg's code is not instrumented. libswscale's threads hand their rows back through atomics that TSan does not see,
// so it takes the rows that they clear for a race with the reader of the picture; and it loses track of the locks with
// which libavutil ends the threads of a pool.
extern "C" [[gnu::visibility("default")]] const char* __tsan_default_suppressions() {  // NOLINT
  return "called_from_lib:libswscale.so\nmutex:libavutil.so\n";
}
// The TSan runtime finds this function and the one above by their names, which is why they need C
// linkage and default visibility.
extern "C" [[gnu::visibility("default")]] const char* __tsan_default_options() {  // NOLINT
  return "detect_deadlocks=0";
}

namespace Quenta {
namespace {

using enum PixelFormat;
using Converter = std::unique_ptr<IImageConverter, Releaser>;
using CropPan = std::unique_ptr<IRawVideoFrameCropPan, Releaser>;

// In the module the codec library does this.
[[maybe_unused]] const bool kSilenced = (av_log_set_level(AV_LOG_QUIET), true);

// For comparisons that may pass through coarse formats or a palette; tests with gentler
// conversions give smaller limits of their own.
constexpr int kTolerance = 12;

// Four different quadrants, so a mirrored or upside-down picture has the wrong colour everywhere.
// Swapped red and blue show as well: {200, 40, 60} at the top left would become {60, 40, 200}. The
// value 0.5 itself belongs to the right and lower halves.
Rgb Colors(double x, double y) {
  if (y < 0.5) return x < 0.5 ? Rgb{200, 40, 60} : Rgb{50, 190, 70};
  return x < 0.5 ? Rgb{40, 70, 210} : Rgb{220, 200, 60};
}
Rgb Black(double, double) { return {0, 0, 0}; }
Rgb White(double, double) { return {255, 255, 255}; }
Rgb Gray(double, double) { return {180, 180, 180}; }
// The counterpart of Colors for formats without colour: it needs only black and white, and its
// single dark quadrant still gives away a flip in either direction.
Rgb DarkCorner(double x, double y) { return x < 0.5 && y < 0.5 ? Black(x, y) : White(x, y); }

bool IsMono(PixelFormat format) { return format == MonoWhite || format == MonoBlack; }
bool HasColor(PixelFormat format) { return !IsMono(format) && format != Gray8; }

// The caller owns the converter. If creation is refused the pointer is null, and unique_ptr then
// never calls Releaser.
Converter MakeConverter(const PictureType& type, uint32_t threads = 1) {
  return Converter(CreateImageConverterEx(type.format, type.width, type.height, threads));
}

// The picture has this type, and its planes follow each other without a gap.
void ExpectTight(IRawVideoFrame& picture, const PictureType& type) {
  uint32_t width = 0;
  uint32_t height = 0;
  picture.GetSize(&width, &height);
  EXPECT_EQ(std::tuple(picture.GetPixelFormat(), width, height, picture.IsTopDown()),
            std::tuple(type.format, type.width, type.height, type.topDown));

  // Null until the first plane has been seen, because that one may start anywhere; each later
  // plane must start where the one before ended.
  const uint8_t* end = nullptr;
  // The palette of a Pal8 picture is its second plane and is left out, so it may lie apart from
  // the pixels.
  for (uint32_t i = 0; i < (type.format == Pal8 ? 1 : picture.GetPlaneCount()); ++i) {
    uint32_t rowBytes = 0;
    uint32_t pitch = 0;
    uint32_t rows = 0;
    const uint8_t* data = picture.GetPlane(i, &rowBytes, &pitch, &rows);
    // This also rules out padding within a plane. For Yuv420P at 64 by 48 the first plane takes 64
    // * 48 = 3072 bytes, and the second must start exactly there.
    EXPECT_EQ(pitch, rowBytes);
    EXPECT_TRUE(!end || data == end);
    end = data + size_t{pitch} * rows;
  }
}

// One case of a size-dependent test: source size, target size, and how the source is stored. The
// row order, the fields and the padding describe the source.
struct Sizes {
  const char* name;
  uint32_t fromWidth, fromHeight, toWidth, toHeight;
  bool topDown = true;
  bool interlaced = false;
  uint32_t rowPadding = 0;

  // PrintToStringParamName builds the test's name from this output, so a name in kSizes must be
  // unique and hold nothing but letters, digits and underscores.
  friend std::ostream& operator<<(std::ostream& out, const Sizes& sizes) { return out << sizes.name; }
};

class EveryPairOfFormats : public testing::TestWithParam<Sizes> {};

// Runs once for each entry of kSizes and converts from every format to every other and to itself.
// An ASSERT that fails ends the whole size, whereas a failed EXPECT lets the remaining pairs run.
TEST_P(EveryPairOfFormats, ShowsTheSamePictureAndTouchesNothingElse) {
  const Sizes& sizes = GetParam();
  // A tiny picture has no room for a pattern, and perhaps none for chroma.
  const bool tiny = std::min({sizes.fromWidth, sizes.fromHeight, sizes.toWidth, sizes.toHeight}) < 32;
  for (const PixelFormat from : AllPixelFormats()) {
    for (const PixelFormat to : AllPixelFormats()) {
      const PictureType source{from, sizes.fromWidth, sizes.fromHeight, sizes.topDown};
      const PictureType target{to, sizes.toWidth, sizes.toHeight, sizes.topDown};
      SCOPED_TRACE(testing::Message() << source << " to " << target);
      // The scene must survive the poorer of the two formats. A tiny picture is one flat shade:
      // white if either side is mono, which has no grey, and otherwise grey. Larger ones get
      // Colors only if both sides can hold colour.
      const Scene scene =
          tiny ? (IsMono(from) || IsMono(to) ? White : Gray) : (HasColor(from) && HasColor(to) ? Colors : DarkCorner);
      // The two sources have their guard pages at opposite ends, so between them the conversions
      // of one pair would trip over a read past either end of a plane.
      GuardedPicture picture(source, scene, sizes.topDown ? Guard::Behind : Guard::InFront, sizes.rowPadding);
      GuardedPicture black(source, Black, sizes.topDown ? Guard::InFront : Guard::Behind);
      picture.SetInterlaced(sizes.interlaced);

      // Whatever the second conversion leaves unwritten stays black.
      const Converter converter = MakeConverter(target);
      // This relies on the converter drawing both pictures into the same memory. With fresh memory
      // for each, a gap left by the second conversion would not be black.
      ASSERT_NE(converter->Convert(&black), nullptr);
      IRawVideoFrame* result = converter->Convert(&picture);
      ASSERT_NE(result, nullptr);
      ExpectTight(*result, target);

      // Only the comparison of samples is skipped here; the size and the layout have been checked
      // by now.
      if (IsMono(from) ? source.width < 8 : from == Uyyvyy411 && source.width == 1) continue;  // no brightness in it
      // With the scene's edges at 0.5, a blur of 0.3 leaves roughly the outer fifth on each side
      // to compare, about 12 columns of 64. A flat scene has no edges and is compared everywhere.
      EXPECT_EQ(FirstDifference(*result, scene, kTolerance, 0.3), "");
    }
  }
}

// The odd sizes make chroma planes round up: 43 by 35 in Yuv420P has chroma of 22 by 18. Entries
// that give no more than the sizes are top-down, progressive and without padding.
const Sizes kSizes[] = {
    {"Round", 64, 32, 64, 32},
    {"RoundScaled", 80, 48, 64, 32},
    {"RoundBottomUp", 80, 32, 80, 32, false},
    {"RoundFieldsOddPitch", 64, 32, 64, 32, true, true, 3},
    {"RoundScaledBottomUpFields", 64, 48, 96, 64, false, true},
    {"Odd", 43, 35, 43, 35},
    {"OddScaledBottomUp", 45, 39, 39, 33, false},
    {"OddScaledFields", 37, 67, 42, 70, true, true},
    {"OnePixel", 1, 1, 1, 1},
    {"FromOnePixel", 1, 1, 9, 3},
    {"ToOnePixel", 64, 8, 1, 1, false},
    {"TinyFields", 3, 9, 2, 8, true, true},
};
INSTANTIATE_TEST_SUITE_P(ImageConverter, EveryPairOfFormats, testing::ValuesIn(kSizes),
                         testing::PrintToStringParamName());

// Every byte that a tightly packed result shows, so that two results can be compared whole.
std::vector<uint8_t> BytesOf(IRawVideoFrame& picture) {
  uint32_t rowBytes = 0;
  uint32_t pitch = 0;
  uint32_t rows = 0;
  const uint8_t* first = picture.GetPlane(0, &rowBytes, &pitch, &rows);
  return {first, first + picture.GetBufferSize()};
}

// The rows of each plane from the top down, whatever their order in memory.
std::vector<std::vector<uint8_t>> RowsOf(IRawVideoFrame& picture) {
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t i = 0; i < picture.GetPlaneCount(); ++i) {
    uint32_t rowBytes = 0;
    uint32_t pitch = 0;
    uint32_t count = 0;
    const uint8_t* plane = picture.GetPlane(i, &rowBytes, &pitch, &count);
    for (uint32_t y = 0; y < count; ++y) {
      // In a bottom-up picture the top row is the last in memory: of three rows, y = 0 takes row 2
      // and y = 2 takes row 0.
      const uint8_t* row = plane + size_t{pitch} * (picture.IsTopDown() ? y : count - 1 - y);
      rows.emplace_back(row, row + rowBytes);
    }
  }
  return rows;
}

// A picture that an encoder may keep is drawn where its codec library says, and must look as Convert's own.
TEST(ImageConverter, DrawsIntoTheCallersPlanesWhatConvertGives) {
  // A filler that makes stray writes visible: the bytes past each row must still have this value
  // after drawing.
  constexpr uint8_t kUntouched = 0xA5;
  constexpr uint32_t kSlack = 40;  // past each row, which nothing may write to
  const Sizes sizes[] = {
      {"Shrunk", 320, 184, 200, 120},
      {"SameSize", 192, 96, 192, 96},
      {"OddBottomUp", 131, 97, 67, 181, false},
      {"Fields", 160, 128, 96, 100, true, true, 8},
  };
  for (const Sizes& size : sizes) {
    for (const PixelFormat from : {Yuv420P, Yuv444P, Bgra, Uyvy422}) {
      const PictureType source{from, size.fromWidth, size.fromHeight, size.topDown};
      GuardedPicture picture(source, Colors, size.topDown ? Guard::Behind : Guard::InFront, size.rowPadding);
      picture.SetInterlaced(size.interlaced);
      for (const PixelFormat to : {Yuv420P, Yuv422P, Yuv444P, Bgra, Rgb24, Yuyv422}) {
        // The row order is left at top-down even where the source is bottom-up, because the
        // caller's planes are read from the top in memory order.
        const PictureType target{to, size.toWidth, size.toHeight};
        SCOPED_TRACE(testing::Message() << size << ": " << source << " to " << target);
        const Converter converter = MakeConverter(target);
        IRawVideoFrame* converted = converter->Convert(&picture);
        ASSERT_TRUE(converted);
        // Convert keeps the row order of its source, so for OddBottomUp its raw bytes would not
        // line up with the planes drawn below; RowsOf puts them in the same order. It also copies,
        // so using the converter again cannot change what is expected.
        const std::vector<std::vector<uint8_t>> expected = RowsOf(*converted);

        std::vector<std::vector<uint8_t>> memory;
        std::vector<uint8_t*> planes;
        std::vector<int> pitches;
        for (uint32_t i = 0; i < converted->GetPlaneCount(); ++i) {
          uint32_t rowBytes = 0;
          uint32_t pitch = 0;
          uint32_t rows = 0;
          converted->GetPlane(i, &rowBytes, &pitch, &rows);
          memory.emplace_back(size_t{rowBytes + kSlack} * rows, kUntouched);
          // The pointer stays good while `memory` grows: moving a vector hands over its heap block
          // and does not relocate the bytes.
          planes.push_back(memory.back().data());
          pitches.push_back(static_cast<int>(rowBytes + kSlack));
        }
        ASSERT_TRUE(QuentaConvertInto(*converter, picture, planes, pitches));

        std::vector<std::vector<uint8_t>> drawn;
        for (size_t i = 0; i < memory.size(); ++i) {
          const size_t pitch = pitches[i];
          // Cuts each plane back into rows and slack. For Yuv420P at a width of 200 the first
          // pitch is 240: bytes 0 to 199 are compared with Convert's row, and 200 to 239 must
          // still hold the filler.
          for (size_t start = 0; start < memory[i].size(); start += pitch) {
            drawn.emplace_back(memory[i].begin() + start, memory[i].begin() + start + pitch - kSlack);
            EXPECT_TRUE(std::all_of(memory[i].begin() + start + pitch - kSlack, memory[i].begin() + start + pitch,
                                    [](uint8_t byte) { return byte == kUntouched; }));
          }
        }
        EXPECT_TRUE(drawn == expected);
      }
    }
  }
  // A Pal8 picture needs its palette besides the pixels, and the caller's planes are refused for
  // such a target although the size fits.
  const Converter palette = MakeConverter({Pal8, 64, 48});
  GuardedPicture picture({Yuv420P, 64, 48}, Colors);
  uint8_t plane[64 * 48];
  uint8_t* const planes[] = {plane};
  const int pitches[] = {64};
  EXPECT_FALSE(QuentaConvertInto(*palette, picture, planes, pitches));
}

TEST(ImageConverter, DrawsTheSamePicturesOnOneThreadAsOnEight) {
  // Fine detail in every direction, so that a seam between two threads' rows would show. Six levels of each primary
  // leave colours enough for a palette.
  const Scene texture = [](double x, double y) {
    // Turns a wave between -1 and 1 into one of 0, 51, 102, 153, 204 and 255; a wave of 0 gives
    // 2.5, which rounds to 3 and so to 153. Three primaries make at most 6 * 6 * 6 = 216 colours,
    // fewer than the 256 entries of a palette.
    const auto level = [](double wave) { return int(std::lround(2.5 + 2.5 * wave)) * 51; };
    return Rgb{level(std::sin(90 * x + 70 * y)), level(2 * y - 1), level(std::cos(60 * x * y))};
  };
  const Sizes sizes[] = {
      {"Shrunk", 320, 184, 200, 120},
      {"Grown", 100, 60, 176, 144},
      {"SameSize", 192, 96, 192, 96},
      {"OddBottomUp", 131, 97, 67, 181, false},
      {"Fields", 160, 128, 96, 100, true, true, 8},
  };
  for (const Sizes& size : sizes) {
    // A list builds each picture in place and never moves it. The sources are drawn once per size
    // and then serve every target format.
    std::list<GuardedPicture> pictures;
    for (const PixelFormat from : AllPixelFormats()) {
      const PictureType source{from, size.fromWidth, size.fromHeight, size.topDown};
      pictures.emplace_back(source, texture, size.topDown ? Guard::Behind : Guard::InFront, size.rowPadding);
      pictures.back().SetInterlaced(size.interlaced);
    }
    for (const PixelFormat to : AllPixelFormats()) {
      const PictureType target{to, size.toWidth, size.toHeight, size.topDown};
      const Converter one = MakeConverter(target, 1);
      const Converter eight = MakeConverter(target, 8);
      for (GuardedPicture& picture : pictures) {
        const PictureType source{picture.GetPixelFormat(), size.fromWidth, size.fromHeight, size.topDown};
        SCOPED_TRACE(testing::Message() << size << ": " << source << " to " << target);
        IRawVideoFrame* onOne = one->Convert(&picture);
        // A missing result gives an empty vector here, so that both conversions run before the
        // assertion below reports either failure.
        const std::vector<uint8_t> bytes = onOne ? BytesOf(*onOne) : std::vector<uint8_t>{};
        IRawVideoFrame* onEight = eight->Convert(&picture);
        ASSERT_TRUE(onOne && onEight);
        EXPECT_TRUE(bytes == BytesOf(*onEight));
      }
    }
  }
}

TEST(ImageConverter, StretchesTheRangeForTheJpegFormats) {
  // Gives the first byte of the first plane, which is brightness only in planar YUV formats. The
  // byte is copied into an int because converter and result are gone once the lambda returns.
  const auto lumaOf = [](PixelFormat from, PixelFormat to, const Scene& scene) {
    GuardedPicture picture({from, 64, 16}, scene);
    const Converter converter = MakeConverter({to, 64, 16});
    uint32_t unused = 0;
    return int{*converter->Convert(&picture)->GetPlane(0, &unused, &unused, &unused)};
  };
  // Ordinary video keeps brightness between 16 and 235, the JPEG formats between 0 and 255. Black
  // thus goes from 16 to 0 and white from 235 to 255, and the next pair goes the other way.
  EXPECT_EQ(lumaOf(Yuv420P, Yuvj420P, Black), 0);
  EXPECT_EQ(lumaOf(Yuv420P, Yuvj420P, White), 255);
  EXPECT_EQ(lumaOf(Yuvj422P, Yuv422P, Black), 16);
  EXPECT_EQ(lumaOf(Yuvj422P, Yuv422P, White), 235);
}

TEST(ImageConverter, KeepsTimeAndFieldsApart) {
  // Even rows are black and odd rows white, so each field is a single shade. Scaling 48 rows to 31
  // without separating the fields would blend neighbours into grey.
  GuardedPicture picture({Yuv420P, 64, 48, false},
                         [](double x, double y) { return int(y * 48) % 2 ? White(x, y) : Black(x, y); });
  picture.SetInterlaced(true);
  picture.SetTopFieldFirst(true);
  picture.SetTimestamp(1234);

  const Converter converter = MakeConverter({Yuv422P, 40, 31});
  IRawVideoFrame& result = *converter->Convert(&picture);
  // The last argument is the tolerance; the blur stays at 0, so each of the 31 rows must still be
  // plainly black or white.
  EXPECT_EQ(FirstDifference(
                result, [](double x, double y) { return int(y * 31) % 2 ? White(x, y) : Black(x, y); }, 1),
            "");
  EXPECT_TRUE(result.IsInterlaced());
  EXPECT_TRUE(result.IsTopFieldFirst());
  EXPECT_EQ(result.GetTimestamp(), 1234);
}

TEST(ImageConverter, FollowsTheSourceAndReusesItsResult) {
  // Size, format, row order and padding change from one source to the next while the target stays
  // the same. The last entry equals the first, so the converter also has to return to a kind of
  // source it has left.
  const PictureType sources[] = {
      {Bgra, 128, 64}, {Bgra, 50, 41, false}, {Yuv420P, 64, 48}, {Pal8, 64, 48}, {Bgra, 128, 64}};
  const Converter converter = MakeConverter({Yuv420P, 64, 48});
  const uint8_t* memory = nullptr;
  for (const PictureType& source : sources) {
    GuardedPicture picture(source, Colors, Guard::Behind, 13);
    IRawVideoFrame& result = *converter->Convert(&picture);
    ExpectTight(result, {Yuv420P, 64, 48, source.topDown});
    EXPECT_EQ(FirstDifference(result, Colors, 3, 0.15), "") << source;

    uint32_t unused = 0;
    // `memory` takes the new address and `earlier` the previous one, which is null in the first
    // round; from then on the address must not change.
    const uint8_t* earlier = std::exchange(memory, result.GetPlane(0, &unused, &unused, &unused));
    EXPECT_TRUE(!earlier || earlier == memory);
  }
}

TEST(ImageConverter, ShowsOnlyWhatACropLeaves) {
  for (const PixelFormat format : {Yuv420P, Yuyv422, Pal8}) {
    for (const bool topDown : {true, false}) {
      GuardedPicture picture({format, 64, 48, topDown}, Colors);
      ASSERT_TRUE(picture.SetOffset(33, 25));
      const Converter converter = MakeConverter({Rgb24, 40, 30});
      // The expected scene ignores its coordinates: the whole result has to be one colour, with no
      // blur allowed, so a single sample from a neighbouring quadrant fails.
      EXPECT_EQ(FirstDifference(
                    *converter->Convert(&picture), [](double, double) { return Colors(0, 0); }, 4),
                "");
    }
  }
}

TEST(ImageConverter, ACloneOfTheResultOutlivesTheConverter) {
  GuardedPicture picture({Bgra, 40, 40}, Colors);
  // The temporary converter is released at the end of this statement, so the clone is read when
  // the converter no longer exists. The clone has an owner of its own.
  const std::unique_ptr<IRawVideoFrame, Releaser> clone(MakeConverter({Pal8, 33, 35})->Convert(&picture)->Clone());
  EXPECT_EQ(FirstDifference(*clone, Colors, kTolerance, 0.15), "");
}

TEST(ImageConverter, RefusesImpossibleTargets) {
  EXPECT_EQ(CreateImageConverterEx(PixelFormat{15}, 16, 16, 1), nullptr);
  for (const int32_t size : {0, -16, 100'000}) {
    EXPECT_EQ(CreateImageConverterEx(Yuv420P, size, 16, 1), nullptr);
    EXPECT_EQ(CreateImageConverterEx(Yuv420P, 16, size, 1), nullptr);
  }
}

TEST(UnusablePicture, IsRefusedEverywhere) {
  // Each entry spoils one plane record of an otherwise good picture. In a Yuv420P picture of 16 by
  // 16, for example, the second plane is left with 7 rows instead of 8; in Bgra the pitch becomes
  // 63 for rows of 64 bytes.
  const std::pair<PixelFormat, void (*)(std::span<PlaneRecord>)> faults[] = {
      {Yuv420P, [](auto planes) { planes[2].data = nullptr; }},
      {Yuv420P, [](auto planes) { --planes[1].rows; }},
      {Yuv420P, [](auto planes) { --planes[0].rowBytes; }},
      {Bgra, [](auto planes) { --planes[0].pitch; }},
      {Bgra, [](auto planes) { planes[0].pitch = -planes[0].pitch; }},
      {Pal8, [](auto planes) { planes[1].data = nullptr; }},
  };
  const Converter converter = MakeConverter({Yuv444P, 16, 16});
  const CropPan cropPan(CreateRawVideoFrameCropPan());
  for (const auto& [format, spoil] : faults) {
    GuardedPicture picture({format, 16, 16}, Colors);
    // Checked before the damage as well, so that the refusals below can only come from the fault.
    // The picture is made anew each round because the damage stays in it.
    EXPECT_TRUE(QuentaIsPictureUsable(picture));
    spoil(picture.Planes());
    EXPECT_FALSE(QuentaIsPictureUsable(picture));
    EXPECT_EQ(converter->Convert(&picture), nullptr);
    EXPECT_EQ(cropPan->Process(&picture), nullptr);
  }
  EXPECT_EQ(converter->Convert(nullptr), nullptr);
  EXPECT_EQ(cropPan->Process(nullptr), nullptr);
}

TEST(CropPan, FlipsTheRowOrderAndNotThePicture) {
  const CropPan cropPan(CreateRawVideoFrameCropPan());
  cropPan->SetMode(CropPanMode::Flip);
  for (const PixelFormat format : AllPixelFormats()) {
    for (const bool topDown : {true, false}) {
      const Scene scene = HasColor(format) ? Colors : DarkCorner;
      GuardedPicture picture({format, 27, 19, topDown}, scene, Guard::Behind, 5);
      picture.SetTimestamp(40);
      IRawVideoFrame& result = *cropPan->Process(&picture);
      // The stored order is reversed and the flag with it, so the viewer sees no change: the same
      // scene is expected with a tolerance of 0.
      ExpectTight(result, {format, 27, 19, !topDown});
      EXPECT_EQ(FirstDifference(result, scene, 0), "") << PictureType{format, 27, 19, topDown};
      EXPECT_EQ(result.GetTimestamp(), 40);
    }
  }
}

TEST(CropPan, PadsAtTheRightAndBelowWithTheEdge) {
  const CropPan cropPan(CreateRawVideoFrameCropPan());
  cropPan->SetHorizontalPadding(21);
  cropPan->SetVerticalPadding(13);
  for (const PixelFormat format : AllPixelFormats()) {
    for (const bool topDown : {true, false}) {
      const Scene scene = HasColor(format) ? Colors : DarkCorner;
      GuardedPicture picture({format, 27, 19, topDown}, scene);
      IRawVideoFrame& result = *cropPan->Process(&picture);
      ExpectTight(result, {format, 48, 32, topDown});
      // Maps a place in the padded picture back to the source, 27 + 21 = 48 wide and 19 + 13 = 32
      // high. Beyond x = 27 / 48 the source coordinate passes 1, where the scene goes on with the
      // colour of its right edge; the same holds below.
      const Scene padded = [&](double x, double y) { return scene(x * 48 / 27, y * 32 / 19); };
      EXPECT_EQ(FirstDifference(result, padded, 0, 0.01), "") << PictureType{format, 27, 19, topDown};
    }
  }

  GuardedPicture picture({Bgra, 8, 8}, Colors);
  // In 32 bits 8 + UINT32_MAX wraps round to 7, a size that looks possible, so the sum must be
  // caught and the picture refused.
  cropPan->SetHorizontalPadding(UINT32_MAX);
  EXPECT_EQ(cropPan->Process(&picture), nullptr);
}

TEST(ColorSpaceNames, AreThoseOfFFmpeg) {
  // Names without a counterpart in PixelFormat give -1, even one that FFmpeg knows, such as nv12;
  // so does a null pointer.
  const std::pair<const char*, int> names[] = {
      {"yuv420p", 0},   {"yuyv422", 1},   {"bgr24", 3},     {"gray", 8},      {"monow", 9},
      {"yuvj422p", 13}, {"bgra", 30},     {"rgb555le", 46}, {"bgr565be", 47}, {"yuva444p", 60},
      {"nv12", -1},     {"nonsense", -1}, {"", -1},         {nullptr, -1},
  };
  for (const auto& [name, value] : names) EXPECT_EQ(QuentaColorSpaceNameToValue(name), PixelFormat{value}) << value;
}

TEST(BitrateCodes, AreKilobitsOrSuitThePicture) {
  // A positive code is returned as it is. Zero and negative codes ask for a rate that suits codec
  // and size, for which the next two lines accept a wide range, such as 1500 to 4500.
  EXPECT_EQ(QuentaMapBitrateCode("h264", 1280, 720, 2500), 2500);
  EXPECT_NEAR(QuentaMapBitrateCode("h264", 1280, 720, 0), 3000, 1500);
  EXPECT_NEAR(QuentaMapBitrateCode("mpeg2video", 720, 576, -1), 6000, 3000);
  // Callers multiply by 1000.
  EXPECT_LT(QuentaMapBitrateCode("mjpeg", INT32_MAX, INT32_MAX, 0), INT32_MAX / 1000);
  // An unknown codec and a negative width must still give a positive rate.
  EXPECT_GT(QuentaMapBitrateCode(nullptr, -1, 1, 0), 0);
}

}  // namespace
}  // namespace Quenta
