/*
 * Checks the frame classes for compressed packets, raw pictures and subtitles that are handed over
 * through C-style interfaces. The setters mostly borrow the caller's memory, while Clone makes a
 * frame with pixels of its own. The clone tests therefore fill a source with counting bytes, clone
 * it, overwrite or destroy the source and then read the clone. The rest covers the plane layout of
 * each pixel format, cropping, the position of methods in the interface table, and sizes that
 * cannot be met.
 */
#include <algorithm>
#include <numeric>
#include <vector>

#include "quenta_srcutils/quenta_ccompressedframe.h"
#include "quenta_srcutils/quenta_crawsubtitleframe.h"
#include "quenta_srcutils/quenta_crawvideoframe.h"
#include "support/errors.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

using testing::ElementsAre;
using VarneBased::CReleaseKeeper;
using Bytes = std::vector<uint8_t>;

// Starts at 1, so zeroed memory does not pass for a copy, and wraps from 255 to 0 in longer
// buffers.
Bytes Counting(size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), 1);
  return bytes;
}

struct Plane {
  uint8_t* data;
  uint32_t rowBytes, pitch, rows;
  bool operator==(const Plane&) const = default;
};

Plane PlaneOf(IRawVideoFrame& frame, uint32_t index) {
  // The 77s are marks: if they are still there after the call, GetPlane left its outputs alone.
  Plane plane{nullptr, 77, 77, 77};
  plane.data = frame.GetPlane(index, &plane.rowBytes, &plane.pitch, &plane.rows);
  return plane;
}

// Writes into the plane record directly, so the frame borrows the memory, which has to outlive its
// use.
void SetPlane(CRawVideoFrame& frame, uint32_t index, uint8_t* data, uint32_t pitch) {
  frame.GetPlaneRecord(index)->data = data;
  frame.GetPlaneRecord(index)->pitch = pitch;
}

// As a host written in C calls an operation that has no arguments.
template <typename Result>
Result CallSlot(void* object, size_t slot) {
  // The object begins with a pointer to its function table. The slot is picked from that table and
  // called with the object itself as the argument. Callers cast to the interface first, because a
  // void pointer can no longer be adjusted to the right base.
  return (*static_cast<Result(KAVRIN_CALL***)(void*)>(object))[slot](object);
}

// A virtual destructor declared ahead of the interface methods would shift the slots. The expected
// values 5, 4 and 3 are the packet size, the plane count and the rectangle count set up here.
TEST(Frames, KeepTheirDestructorsBehindTheInterfaceSlots) {
  CCompressedFrame packet(false);
  packet.SetSize(5);
  EXPECT_EQ(CallSlot<uint32_t>(static_cast<ICompressedFrame*>(&packet), 4), 5U);
  CRawVideoFrame picture(false, PixelFormat::Yuva420P, 8, 8, true);
  EXPECT_EQ(CallSlot<uint32_t>(static_cast<IRawVideoFrame*>(&picture), 6), 4U);
  CRawSubTitleFrame event(0, 3, 0, 0, false);
  EXPECT_EQ(CallSlot<int32_t>(static_cast<IRawSubTitleFrame*>(&event), 3), 3);
}

TEST(CompressedFrame, StartsEmptyAndIsDeletedOnlyWhenMadeForIt) {
  CCompressedFrame frame(false);
  // The frame was made with false, so Release must leave it alive for the checks that follow.
  frame.Release();
  EXPECT_EQ(std::tuple(frame.GetPts(), frame.GetDts(), frame.GetAuxValue(), frame.GetSize(), frame.IsKeyFrame()),
            std::tuple(INT64_MIN, INT64_MIN, -1, 0U, false));
  EXPECT_EQ(frame.GetData(), nullptr);
  EXPECT_TRUE(frame.SetTimestamps(7, INT64_MIN));
  EXPECT_EQ(std::pair(frame.GetPts(), frame.GetDts()), std::pair(int64_t{7}, INT64_MIN));

  // The leak checker watches the frame, and a payload on the stack cannot be freed unnoticed.
  uint8_t payload = 0;
  auto* owned = new CCompressedFrame(true);
  owned->SetData(&payload);
  // Slot 0 is Release. This frame was made with true, so the call deletes it and the pointer is
  // dead afterwards.
  CallSlot<void>(static_cast<ICompressedFrame*>(owned), 0);
}

TEST(RawVideoFrame, LaysOutThePlanesOfEachFormatAndRefusesTheRest) {
  using Record = std::array<uint32_t, 5>;  // rows, row bytes, numerator, denominator, vertical factor
  // The picture is 101 by 51, odd both ways, so that the rounding shows.
  constexpr Record kFull = {51, 101, 1, 1, 1};
  const auto planar = [&](Record chroma) { return std::vector{kFull, chroma, chroma}; };
  // Sizes round down: halved chroma has 51 / 2 = 25 rows of 101 / 2 = 50 bytes, and six bytes for
  // four pixels make 101 * 6 / 4 = 151 bytes a row. The empty second record of format 11 is its
  // palette, which has no rows.
  const std::pair<std::vector<int>, std::vector<Record>> table[] = {
      {{0, 12}, planar({25, 50, 1, 2, 2})},
      {{4, 13}, planar({51, 50, 1, 2, 1})},
      {{5, 14}, planar(kFull)},
      {{6}, planar({12, 25, 1, 4, 4})},
      {{7}, planar({51, 25, 1, 4, 1})},
      {{33}, planar({25, 101, 1, 1, 2})},
      {{35}, {kFull, {25, 50, 1, 2, 2}, {25, 50, 1, 2, 2}, kFull}},
      {{60}, {kFull, kFull, kFull, kFull}},
      {{11}, {kFull, {}}},
      {{1, 17}, {{51, 202, 4, 2, 1}}},
      {{2, 3}, {{51, 303, 3, 1, 1}}},
      {{8}, {kFull}},
      {{9, 10}, {{51, 12, 1, 8, 1}}},
      {{18}, {{51, 151, 6, 4, 1}}},
      {{27, 28, 29, 30}, {{51, 404, 4, 1, 1}}},
      {{43, 44, 45, 46, 47, 48, 49, 50}, {{51, 202, 2, 1, 1}}},
  };

  // The range goes past both ends of the table, and a number that is not listed there has to be
  // refused.
  for (int format = -1; format <= 64; ++format) {
    SCOPED_TRACE(format);
    std::vector<Record> expected;
    for (const auto& [formats, planes] : table) {
      if (std::ranges::count(formats, format) != 0) expected = planes;
    }
    const auto make = [&] { return new CRawVideoFrame(true, PixelFormat{format}, 101, 51, true); };
    if (expected.empty()) {
      EXPECT_REFUSED(Boundary(nullptr, make), errBadParam, "Bad pixel format");
      continue;
    }

    const CReleaseKeeper<CRawVideoFrame> frame(make());
    std::vector<Record> found;
    for (uint32_t i = 0; i < frame->GetPlaneCount(); ++i) {
      const PlaneRecord& plane = *frame->GetPlaneRecord(i);
      // The bytes per pixel are a fraction in one number, with the numerator in the low 16 bits
      // and the denominator in the high 16. Six bytes for four pixels is 0x00040006.
      found.push_back(
          {plane.rows, plane.rowBytes, plane.bytesPerPixel & 0xFFFF, plane.bytesPerPixel >> 16, plane.verticalFactor});
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(frame->IsPacked(), expected.size() == 1);
    // One index past the last plane gives null and untouched outputs here, whereas GetPlaneRecord
    // raises an error for the same index.
    EXPECT_EQ(PlaneOf(*frame.Get(), frame->GetPlaneCount()), (Plane{nullptr, 77, 77, 77}));
    EXPECT_REFUSED(Boundary(nullptr, [&] { return frame->GetPlaneRecord(frame->GetPlaneCount()); }), errBadParam);
  }
}

TEST(RawVideoFrame, CropsAtTheRightAndAtTheBottom) {
  Bytes chroma(40 * 24);
  CRawVideoFrame frame(false, PixelFormat::Yuv420P, 64, 48, true);
  SetPlane(frame, 1, chroma.data(), 40);
  // Leaves 56 by 38 pixels, hence 28 by 19 in the halved chroma plane.
  ASSERT_TRUE(frame.SetOffset(8, 10));
  // An offset as large as the picture would leave nothing. It is refused, and the crop set before
  // stays in force.
  EXPECT_FALSE(frame.SetOffset(64, 0));
  EXPECT_FALSE(frame.SetOffset(0, 48));
  EXPECT_EQ(PlaneOf(frame, 1), (Plane{chroma.data(), 28, 40, 19}));
  frame.SetTopDown(false);
  // Stored bottom up, the rows cut from the bottom come first in memory. Ten picture rows are five
  // chroma rows, so the plane starts 5 * 40 bytes later.
  EXPECT_EQ(PlaneOf(frame, 1), (Plane{&chroma[5 * 40], 28, 40, 19}));

  uint32_t width = 0;
  uint32_t height = 0;
  // Offsets count from the full size and not from the last crop, so 63 and 47 are still valid and
  // leave a single pixel.
  ASSERT_TRUE(frame.SetOffset(63, 47));
  frame.GetSize(&width, nullptr);
  frame.GetSize(nullptr, &height);
  EXPECT_EQ(std::pair(width, height), std::pair(1U, 1U));

  // A new size also drops the crop: the chroma plane is back at 32 by 24.
  frame.Resize(64, 48);
  EXPECT_EQ(PlaneOf(frame, 1), (Plane{chroma.data(), 32, 40, 24}));
  frame.Resize(20, 10);
  EXPECT_EQ(PlaneOf(frame, 1), (Plane{chroma.data(), 10, 40, 5}));
  // Without padding that is 20 * 10 for the first plane and 10 * 5 for each chroma plane.
  EXPECT_EQ(frame.GetPackedSize(), 300U);
  EXPECT_EQ(frame.GetBufferSize(), 200U);
}

TEST(RawVideoFrame, LeavesThePaletteAloneInACropAndInAClone) {
  Bytes indices(64);
  Bytes palette(1024);
  CRawVideoFrame frame(false, PixelFormat::Pal8, 8, 8, false);
  SetPlane(frame, 0, indices.data(), 8);
  SetPlane(frame, 1, palette.data(), 0);
  frame.SetOffset(3, 3);
  const CReleaseKeeper<IRawVideoFrame> clone(frame.Clone());
  EXPECT_EQ(PlaneOf(frame, 1), (Plane{palette.data(), 0, 0, 0}));
  // The clone points to the very same palette memory, so a palette has to outlive the clones that
  // use it.
  EXPECT_EQ(PlaneOf(*clone.Get(), 1), PlaneOf(frame, 1));
}

TEST(RawVideoFrame, ACloneOwnsItsPixelsAndCarriesTheRest) {
  // The last row of each plane ends with its last pixel.
  const Bytes expected = Counting(10 * 9 + 8);
  CReleaseKeeper<IRawVideoFrame> clone;
  {
    // These pixels end with the block, before the clone is read.
    Bytes pixels = expected;
    CRawVideoFrame frame(false, PixelFormat::Yuv444P, 8, 10, true);
    for (uint32_t i = 0; i < 3; ++i) SetPlane(frame, i, pixels.data(), 10);
    frame.SetOffset(1, 2);
    frame.SetTimestamp(40);
    frame.SetTimeValue(0.5);
    frame.SetRepeatCount(3, 4);
    frame.SetAuxCount(5);
    frame.SetAuxFlag(false);
    frame.SetInterlaced(true);
    frame.SetUserData(pixels.data(), 9);
    // The second call replaces the nine bytes by two, and the null call after it changes nothing,
    // so the clone ends up with 1 and 2.
    frame.SetUserData(pixels.data(), 2);
    frame.SetUserData(nullptr, 7);
    clone.Reset(frame.Clone());
    frame.Release();
    // Would show in the clone if it still shared the pixels.
    std::ranges::fill(pixels, 0);
  }

  uint8_t* const first = PlaneOf(*clone.Get(), 0).data;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0U);
  for (uint32_t i = 0; i < 3; ++i) {
    // Each plane takes 9 * 10 + 8 = 98 bytes, rounded up to 112, the next multiple of 16. The crop
    // to 7 by 8 is carried over, yet the whole uncropped plane is copied.
    ASSERT_EQ(PlaneOf(*clone.Get(), i), (Plane{first + i * 112, 7, 10, 8}));
    EXPECT_EQ(Bytes(first + i * 112, first + i * 112 + expected.size()), expected);
  }

  uint32_t extra = 0;
  EXPECT_EQ(clone->GetRepeatCount(&extra), 3U);
  EXPECT_EQ(std::tuple(extra, clone->GetTimestamp(), clone->GetTimeValue(), clone->GetAuxCount(), clone->GetAuxFlag(),
                       clone->IsInterlaced(), clone->IsTopFieldFirst()),
            std::tuple(4U, 40, 0.5, 5U, true, true, false));
  const uint8_t* userData = nullptr;
  uint32_t size = 0;
  clone->GetUserData(&userData, &size);
  EXPECT_THAT(Bytes(userData, userData + size), ElementsAre(1, 2));
}

TEST(RawVideoFrame, ACloneTooLargeToMakeIsAnError) {
  uint8_t pixel = 0;
  CRawVideoFrame frame(false, PixelFormat::Gray8, 1, 3, true);
  // Two pitches and the last pixel make 2^32 + 1 bytes. In 32 bits that would wrap to 1, and a far
  // too small buffer would be allocated.
  SetPlane(frame, 0, &pixel, 0x80000000);
  EXPECT_REFUSED(frame.Clone(), errNoMemory, "No enough memory");
  int32_t line = 0;
  EXPECT_STREQ(GetVarneException()->GetFile(&line), "quenta/quenta_srcutils/quenta_crawvideoframe");
}

TEST(RawSubTitleFrame, HasTimesAndZeroedRectangles) {
  CRawSubTitleFrame frame(7, 3, 200, 2500, true);
  frame.Release();
  frame.SetPts(1000);
  // The start of 200 and the end of 2500 are relative to the timestamp of 1000.
  EXPECT_EQ(std::pair(frame.GetStartTime(), frame.GetEndTime()), std::pair(1200U, 3500U));

  const SubtitleRect rect{.x = 9};
  // Indices -1 and 3 lie outside the three rectangles and are ignored, so just the middle one
  // changes.
  frame.SetRect(-1, &rect);
  frame.SetRect(3, &rect);
  frame.SetRect(1, &rect);
  EXPECT_THAT((std::array{frame.GetRect(0)->x, frame.GetRect(1)->x, frame.GetRect(2)->x}), ElementsAre(0, 9, 0));
  EXPECT_EQ(frame.GetRect(3), nullptr);
  EXPECT_EQ(CRawSubTitleFrame(0, -1, 0, 0, false).GetRect(0), nullptr);
}

TEST(RawSubTitleFrame, ACloneOwnsItsWholeBitmapPaletteAndText) {
  struct Case {
    int32_t lineSize, paletteSize, colorCount;
    size_t bitmapBytes, paletteBytes;  // all that the source has, as the layout says
  };
  // The bitmap takes three line sizes and one width: 3 * 8 + 5 = 29, and a line size of 0 counts
  // as the width, giving 20. With four colours the palette has its declared size, or 4 bytes if
  // that is 0. With the other counts it has 1024 bytes.
  const Case cases[] = {{5, 1024, 4, 20, 1024}, {8, 4, 4, 29, 4},      {5, 0, 4, 20, 4},    {5, 16, 4, 20, 16},
                        {0, 0, 16, 20, 1024},   {5, 0, 999, 20, 1024}, {5, 0, 0, 20, 1024}, {5, 4, 0, 20, 1024}};
  for (const Case& test : cases) {
    SCOPED_TRACE(&test - cases);
    CReleaseKeeper<IRawSubTitleFrame> clone;
    {
      // Both buffers are exactly as long as the layout says, so a clone that copies more reads
      // past their end.
      Bytes bitmap = Counting(test.bitmapBytes);
      Bytes palette = Counting(test.paletteBytes);
      char text[] = "Hello";
      const SubtitleRect rect{
          1, 2, 5, 4, test.colorCount, 6, {bitmap.data(), palette.data()}, {test.lineSize, test.paletteSize}, text};
      CRawSubTitleFrame frame(7, 2, 10, 20, true);
      frame.SetRect(1, &rect);
      EXPECT_EQ(frame.GetRect(1)->data[0], bitmap.data());
      // SetRect borrows the bitmap but copies the text, so this change must not reach the frame or
      // its clone.
      text[0] = 'J';
      frame.SetPts(500);
      frame.SetDuration(900);
      frame.SetAuxPair(3, 4);
      clone.Reset(frame.Clone());
      std::ranges::fill(bitmap, 0);
      std::ranges::fill(palette, 0);
    }

    const SubtitleRect& rect = *clone->GetRect(1);
    Bytes palette = Counting(test.paletteBytes);
    // The palette of a clone has 1024 bytes, with zeros after what the source had.
    palette.resize(1024);
    EXPECT_EQ(Bytes(rect.data[0], rect.data[0] + test.bitmapBytes), Counting(test.bitmapBytes));
    EXPECT_EQ(Bytes(rect.data[1], rect.data[1] + 1024), palette);
    EXPECT_STREQ(rect.text, "Hello");
    EXPECT_EQ(std::tuple(rect.y, rect.auxValue, rect.size[0]), std::tuple(2, 6, test.lineSize));

    uint32_t second = 0;
    clone->GetAuxPair(nullptr, &second);
    EXPECT_EQ(std::tuple(clone->GetFormat(), clone->GetEndTime(), clone->GetDuration(), clone->GetAuxFlag(), second),
              std::tuple(7U, 520U, 900U, true, 4U));
  }
}

TEST(RawSubTitleFrame, TakesBackOneOfItsOwnRectangles) {
  Bytes bitmap = Counting(4);
  char text[] = "Hello";
  const SubtitleRect rect{.width = 2, .height = 2, .data = {bitmap.data()}, .size = {2}, .text = text};
  CRawSubTitleFrame frame(0, 1, 0, 0, false);
  frame.SetRect(0, &rect, true);
  // Source and target are the same rectangle here, so its memory must not be freed before it has
  // been copied or kept.
  for (const bool deep : {true, false}) frame.SetRect(0, frame.GetRect(0), deep);
  EXPECT_EQ(Bytes(frame.GetRect(0)->data[0], frame.GetRect(0)->data[0] + 4), bitmap);
  EXPECT_STREQ(frame.GetRect(0)->text, "Hello");
}

TEST(RawSubTitleFrame, AnImpossibleBitmapIsNotCloned) {
  uint8_t pixel = 0;
  CRawSubTitleFrame frame(0, 1, 0, 0, false);
  *frame.GetRect(0) = {.width = INT32_MAX, .height = INT32_MAX, .data = {&pixel}};
  // Close to 2^62 bytes, which no allocation can meet. A negative line size, tried next, is a bad
  // argument instead.
  EXPECT_REFUSED(frame.Clone(), errNoMemory);
  *frame.GetRect(0) = {.width = 1, .height = 2, .data = {&pixel}, .size = {-1}};
  EXPECT_REFUSED(frame.Clone(), errBadParam);
}

}  // namespace
}  // namespace Quenta
