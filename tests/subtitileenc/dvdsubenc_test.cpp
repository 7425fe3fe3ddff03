/*
 * Checks the encoder that turns subtitle bitmaps into a DVD subtitle unit, byte for byte where
 * that is practical. A unit starts with its size and the offset of its control data, the
 * run-length coded rows lie between, and the helpers use these two words to cut a unit apart. The
 * tests go through run lengths, the reduction of a palette to four colours, the times, and the
 * limits of buffer and format.
 */
#include "subtitileenc/dvdsubenc.h"

#include <gmock/gmock.h>

#include <climits>

#include "bitmaps.h"
#include "support/files.h"

namespace {

using namespace Testing;
using KavrinLib::AVSubtitle;
using Rendered::AYCbCr;
using Rendered::Bitmap;
using testing::ElementsAre;
using testing::IsEmpty;

// Empty for a failure.
Bytes Encode(const AVSubtitle& subtitle, size_t room = 204800) {
  // The filler makes bytes that the encoder counts but does not write stand out.
  Bytes unit(room, 0xEE);
  unit.resize(std::max(Quenta::EncodeDvdSubtitle(unit, subtitle), 0));
  return unit;
}

Bytes Encode(const Bitmap& bitmap, size_t room = 204800) { return Encode({.rects = {RectOf(bitmap)}}, room); }

// Words have their high byte first, and at() throws if the unit is too short.
int Word(const Bytes& unit, size_t offset) { return unit.at(offset) << 8 | unit.at(offset + 1); }
Bytes Fields(const Bytes& unit) { return {unit.begin() + 4, unit.begin() + Word(unit, 2)}; }
// The control data takes 18 bytes and another 12 for each area, so the 30 bytes of a unit with one
// area give 1.
int AreaCount(const Bytes& unit) { return (Word(unit, 0) - Word(unit, 2) - 18) / 12; }

// No two neighbours are alike, so each pixel takes a nibble.
Bitmap Stripes(int width, int height) {
  Bitmap bitmap = Plain(width, height);
  for (size_t i = 0; i < bitmap.indices.size(); i += 2) bitmap.indices[i] = 3;
  return bitmap;
}

TEST(DvdSubtitle, WritesTheWholeUnitWithTheLastRowOfAnOddHeight) {
  const Bitmap bitmap = FourColours(3, {1, 2, 3, /**/ 0, 0, 1, /**/ 3, 3, 3});
  // Times count in units of 1024 / 90 ms, rounded down: 1000 * 90 / 1024 is 87, and 3500 ms gives
  // 307, or 0x133. Even rows come first, then odd ones, and each row is padded to a whole byte.
  const Bytes expected = {
      0,    38,   0,    8,                       // size, control offset
      0x56, 0x70, 0xF0,                          // rows 0 and 2
      0x85,                                      // row 1
      0,    87,   0,    32,                      // after 1000 ms
      0x03, 0x03, 0x20, 0x04, 0xFF, 0xF0,        // colours, contrasts
      0x05, 0x12, 0x31, 0x25, 0x19, 0x01, 0x92,  // columns 0x123 to 0x125, rows 0x190 to 0x192
      0x06, 0,    4,    0,    7,    0x01, 0xFF,  // fields, show
      0x01, 0x33, 0,    32,   0x02, 0xFF,        // hide after 3500 ms
  };
  EXPECT_EQ(Encode({1000, 3500, {RectOf(bitmap, 0x123, 0x190)}}), expected);
}

TEST(DvdSubtitle, CodesRunsOfEveryLength) {
  const struct {
    int run;
    bool endsTheRow;
    Bytes code;  // a run of colour 1, then a single pixel of colour 2 unless the row has ended
  } cases[] = {
      {3, false, {0xD6}},        {4, false, {0x11, 0x60}},        {15, false, {0x3D, 0x60}},
      {16, false, {0x04, 0x16}}, {63, true, {0x0F, 0xD0}},        {64, true, {0x00, 0x01}},
      {720, true, {0x00, 0x01}}, {64, false, {0x01, 0x01, 0x60}}, {300, false, {0x03, 0xFD, 0x0B, 0x56}},
  };
  for (const auto& [run, endsTheRow, code] : cases) {
    Bitmap row = Plain(run + !endsTheRow, 1);
    if (!endsTheRow) row.indices.back() = 2;
    EXPECT_EQ(Fields(Encode(row)), code) << run;
  }
}

TEST(DvdSubtitle, ReducesThePaletteByAlphaAndBrightness) {
  const auto grey = [](int luma) { return AYCbCr(255, luma); };
  // An alpha of 79 is transparent and 80 is not. With a bright palette, luma 191 becomes colour 1,
  // 190 to 141 colour 2 and 140 colour 3. A darker palette lowers the bounds: if 120 is the
  // brightest in use, 111 is still colour 1 and 60 is colour 3.
  const std::pair<std::vector<uint32_t>, Bytes> cases[] = {
      // A single pixel of colour c is the nibble 4 + c.
      {{grey(191), grey(190), grey(141), grey(140)}, {0x56, 0x67}},
      {{grey(180), grey(141), grey(140), AYCbCr(79, 255)}, {0x66, 0x74}},
      {{grey(120), grey(110), grey(61), grey(60)}, {0x56, 0x67}},
      {{grey(60), grey(50), grey(26), grey(25)}, {0x56, 0x67}},
      {{grey(5), grey(1), AYCbCr(80, 0), AYCbCr(0, 235)}, {0x55, 0x74}},
      {{grey(120), grey(111), grey(0), grey(0), grey(235)}, {0x55, 0x77}},  // no pixel has the last
      {{0, 0, 0, 0}, {0x44, 0x44}},
  };
  for (const auto& [palette, code] : cases) {
    EXPECT_EQ(Fields(Encode(Bitmap{4, 1, {0, 1, 2, 3}, palette})), code) << testing::PrintToString(palette);
  }
}

TEST(DvdSubtitle, TheColourCountDoesNotHideEntriesInUse) {
  const Bitmap bitmap = FourColours(4, {0, 1, 2, 3});
  AVSubtitle subtitle{.rects = {RectOf(bitmap)}};
  // All four entries are used by pixels, so they have to be read even where the declared count is
  // smaller or negative.
  for (const int count : {INT_MIN, 0, 2}) {
    subtitle.rects[0].nb_colors = count;
    EXPECT_THAT(Fields(Encode(subtitle)), ElementsAre(0x45, 0x67)) << count;
  }
}

TEST(DvdSubtitle, CodesTwentyAreasAtMostAndNoEmptyOne) {
  const Bitmap bitmap = Plain(2, 2);
  EXPECT_EQ(AreaCount(Encode({.rects = std::vector(21, RectOf(bitmap))})), 20);
  EXPECT_EQ(AreaCount(Encode({.rects = {{.w = 5}, RectOf(bitmap), {.h = 5}}})), 1);
  // A lone empty rectangle still gives a unit, just without areas, whereas an event with no
  // rectangles is refused further down.
  EXPECT_EQ(AreaCount(Encode({.rects = {{.w = 0}}})), 0);
}

TEST(DvdSubtitle, AVeryLongEventDoesNotWrapToAShortOne) {
  const Bitmap bitmap = Plain(2, 2);
  // 746000 ms is 65566 units, which would wrap to 30 in 16 bits. It is held at 0xFFFF instead.
  for (const uint32_t ms : {746'000U, UINT32_MAX}) {
    const Bytes unit = Encode({0, ms, {RectOf(bitmap)}});
    // The hide command is the last six bytes, and its time comes first.
    EXPECT_EQ(Word(unit, unit.size() - 6), 0xFFFF);
  }
}

TEST(DvdSubtitle, RefusesWhatTheBufferOrTheFormatCannotHold) {
  EXPECT_THAT(Encode(AVSubtitle{}), IsEmpty());

  // The encoder wants 92 bytes here, 50 of them for 100 pixels at a nibble each. This is one byte
  // short.
  EXPECT_THAT(Encode(Plain(10, 10), 4 + 50 + 17 + 20), IsEmpty());
  EXPECT_FALSE(Encode(Plain(10, 10), 4 + 50 + 17 + 21).empty());
  EXPECT_THAT(Encode(Plain(1, 100), 100), IsEmpty());  // padding makes its rows twice the estimate

  // 131 rows of 500 bytes and 34 bytes around them just fit a 16-bit size. One more row does not.
  EXPECT_EQ(Encode(Stripes(1000, 131)).size(), 65534);
  EXPECT_THAT(Encode(Stripes(1000, 132)), IsEmpty());

  const Bitmap bitmap = Plain(2, 2);
  // Coordinates have 12 bits, and two pixels from 4094 end at 4095, the largest value. Starting
  // one further is refused.
  EXPECT_FALSE(Encode({.rects = {RectOf(bitmap, 4094, 4094)}}).empty());
  for (const int place : {-1, 4095, INT_MAX, INT_MIN}) {
    EXPECT_THAT(Encode({.rects = {RectOf(bitmap, place, 0)}}), IsEmpty()) << place;
    EXPECT_THAT(Encode({.rects = {RectOf(bitmap, 0, place)}}), IsEmpty()) << place;
  }
}

}  // namespace
