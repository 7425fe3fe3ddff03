/*
 * Checks the fitting of DVD subtitles to another picture size. A scaler is made for a target size,
 * learns the source size while it rewrites the header, and from then on scales events by the ratio
 * of the two, so the header has to come before the first event. Further tests cover the bitmap
 * scaling beneath it, which picks palette entries rather than mixing new colours.
 */
#include "subtitileenc/dvd_scaler.h"

#include <climits>

#include "bitmaps.h"
#include "subtitileenc/bitmap_scaling.h"
#include "subtitileenc/dvdsubenc.h"
#include "support/errors.h"
#include "support/files.h"
#include "varnebased/exception.h"

namespace {

using namespace std::string_view_literals;
using namespace Quenta;
using namespace Testing;
using KavrinLib::AVSubtitle;
using Rendered::Bitmap;
using testing::ElementsAre;
using testing::FieldsAre;

// Drops the rewritten text, since the call is needed here just for the source size that the scaler
// remembers.
CDvdSubtitleScaler Scaler(std::string_view header, int width, int height) {
  CDvdSubtitleScaler scaler(width, height);
  scaler.RewriteDvdSubtitleHeaderSize(header);
  return scaler;
}

TEST(DvdHeader, AMissingTemplateIsAnErrorThatNamesIt) {
  Boundary([] { LoadDvdSubtitleHeaderTemplate(); });
  EXPECT_THAT(LastError().message, testing::HasSubstr("/subpicture.bits"));
  EXPECT_THAT(LastError().message, testing::Not(testing::HasSubstr("\\")));
}

TEST(DvdHeader, GetsTheTargetSize) {
  // The size must stand at the start of a line, which a lone carriage return also begins, and be
  // complete and in range. A comment that names the same size changes along with it, while 1x1 and
  // 8x8 stay. The text ends at the zero byte.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"# size: 1x1\r\nsize: 720x480\r\norg: 0, 0\r\n", "# size: 1x1\r\nsize: 1280x720\r\norg: 0, 0\r\n"},
      {"size: 720\rsize:640x480", "size: 720\rsize:1280x720"},
      {"# for 720x576\nsize: 720x576\nsize: 8x8\n\0rest"sv, "# for 1280x720\nsize: 1280x720\nsize: 8x8\n"},
      {"palette: 0x0\n size: 720x576", "palette: 0x0\n size: 720x576"},
      {"size: 99999999999999999999x1", "size: 99999999999999999999x1"},
  };
  for (const auto& [header, rewritten] : cases) {
    EXPECT_EQ(CDvdSubtitleScaler(1280, 720).RewriteDvdSubtitleHeaderSize(header), rewritten);
  }
  EXPECT_EQ(CDvdSubtitleScaler(0, 0).RewriteDvdSubtitleHeaderSize("size: 720x576"), "size: 720x576");
}

TEST(DvdScaler, PassesEventsOnWithoutTwoDifferentSizes) {
  const Bitmap bitmap = Plain(2, 2);
  const AVSubtitle event{.rects = {RectOf(bitmap)}};
  // Equal, missing, incomplete, zero and negative sizes all give no ratio, so the very same event
  // comes back, not a copy.
  for (const char* header : {"size: 1280x720", "", "size: 720", "size: 0x576", "size: -720x576"}) {
    EXPECT_EQ(Scaler(header, 1280, 720).ScaleDvdSubtitle(event), &event) << header;
  }
  EXPECT_EQ(Scaler("size: 720x576", 0, 0).ScaleDvdSubtitle(event), &event);
}

TEST(DvdScaler, TruncatesPlaceAndSizeAndKeepsTheTimes) {
  const Bitmap bitmap = Plain(520, 60);
  CDvdSubtitleScaler scaler = Scaler("size: 720x576", 1280, 720);
  const AVSubtitle scaled = *scaler.ScaleDvdSubtitle({10, 2000, {RectOf(bitmap, 100, 400)}});
  const auto& rect = scaled.rects.at(0);
  // The factors are 16/9 and 5/4, and fractions are cut off: 100 becomes 177.7 and then 177, 520
  // becomes 924, 400 becomes 500 and 60 becomes 75.
  EXPECT_THAT(std::tie(rect.x, rect.y, rect.w, rect.h), FieldsAre(177, 500, 924, 75));
  EXPECT_THAT(std::tie(scaled.start_display_time, scaled.end_display_time), FieldsAre(10, 2000));
  EXPECT_THAT(PackedPixels(rect), testing::Each(1));
}

TEST(DvdScaler, EmptyAndVanishingRectanglesStillEncodeAndAbsurdOnesDoNotScale) {
  const Bitmap dot = Plain(1, 1);
  // Halves the width and doubles the height, so a dot one pixel wide shrinks to width 0.
  CDvdSubtitleScaler scaler = Scaler("size: 720x576", 360, 1152);
  const AVSubtitle* scaled = scaler.ScaleDvdSubtitle({.rects = {RectOf(dot), {.w = 8}, {.h = 8}}});
  ASSERT_TRUE(scaled);
  Bytes unit(100);
  // Four bytes of header and 18 of control data, with no area and no pixels.
  EXPECT_EQ(EncodeDvdSubtitle(unit, *scaled), 22);

  // Doubling this position overflows an int. The next case would need a bitmap of 16384 by 16384
  // pixels. Both give null.
  EXPECT_FALSE(scaler.ScaleDvdSubtitle({.rects = {RectOf(dot, 0, INT_MAX)}}));
  EXPECT_FALSE(Scaler("size: 1x1", 16384, 16384).ScaleDvdSubtitle({.rects = {RectOf(dot)}}));
}

TEST(BitmapScaling, TakesTheNearestEntryToTheInterpolatedColour) {
  const auto scale = [](const Bitmap& bitmap, int width, int height) {
    return ScaleSubtitleBitmap(RectOf(bitmap), ReadPalette(RectOf(bitmap), bitmap.width), width, height);
  };
  const Bitmap blackWhiteOverWhite = FourColours(2, {3, 1, 1, 1});
  // Halfway between black and white the luma is about 125, and in the centre about 180. Grey at
  // 150 is the nearest entry to both.
  EXPECT_THAT(scale(blackWhiteOverWhite, 3, 3), ElementsAre(3, 2, 1, /**/ 2, 2, 1, /**/ 1, 1, 1));
  // A single column takes the left one of the source, black above white, and does not average the
  // two.
  EXPECT_THAT(scale(blackWhiteOverWhite, 1, 2), ElementsAre(3, 1));
  EXPECT_THAT(scale(FourColours(2, {0, 3}), 4, 1), ElementsAre(0, 0, 3, 3));
  EXPECT_THAT(scale(FourColours(1, {2}), 2, 2), testing::Each(2));
}

TEST(BitmapScaling, ConvertsLimitedRangeBt601) {
  EXPECT_EQ(YCbCrToRgb(235, 128, 128), 0xFFFFFF);
  EXPECT_EQ(YCbCrToRgb(16, 128, 128), 0);
  // Red comes out in the lowest byte and blue, below, in the third.
  EXPECT_EQ(YCbCrToRgb(81, 90, 240), 0x0000FE);
  EXPECT_EQ(YCbCrToRgb(41, 240, 110), 0xFF0000);
}

}  // namespace
