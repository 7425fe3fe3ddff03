/*
 * Checks three small lookups and parsers by tables of inputs and expected results: codec names to
 * ids, the row order of pictures, and aspect ratios written as text. No exporter or encoder is
 * created, so a failure points straight at the function called. The rows pin down odd inputs as
 * well as ordinary ones.
 */
#include <gtest/gtest.h>

#include "common/codec_names.h"
#include "common/pictures.h"
#include "setup/video_settings.h"

namespace Quenta {
namespace {

using KavrinLib::CodecID;

TEST(CodecNames, TakeOnlyTheLibrarysPrefixAndTheExactName) {
  const struct {
    const char* spec;
    int id;
    const char* name;
  } cases[] = {
      {"h264", 28, "h264"},    {"FF::mpeg4", 13, "mpeg4"}, {"DIVX", 13, "DIVX"},  {"dtshd-m", 0x15004, "dtshd-m"},
      {"vfw", 0x80000, "vfw"}, {"H264", -1, "H264"},       {"VFW::h264", -1, ""}, {"::h264", -1, ""},
      {"FF::", -1, ""},
  };
  for (const auto& c : cases) {
    // The filler shows that the name is written on failure too: "H264" is unknown but comes back
    // as it is, while a wrong or empty prefix clears it.
    std::string name = "untouched";
    EXPECT_EQ(static_cast<int>(GetCodecIdByName(c.spec, name)), c.id) << c.spec;
    EXPECT_EQ(name, c.name) << c.spec;
  }
}

TEST(RowOrder, FollowsTheCodecThePixelFormatAndTheCompressor) {
  const struct {
    CodecID codec;
    PixelFormat format;
    const char* fourcc;
    bool topDown;
  } cases[] = {
      {CodecID::RawVideo, PixelFormat::Bgr24, "", true},   {CodecID::Vp6, PixelFormat::Bgra, "", false},
      {CodecID::Vp6, PixelFormat::Rgb555Le, "", true},     {CodecID::Vp6F, PixelFormat::Yuv420P, "", false},
      {CodecID::Vp6A, PixelFormat::Bgra, "", true},        {CodecID::Vfw, PixelFormat::Rgb555Le, "XVID", false},
      {CodecID::Vfw, PixelFormat::Yuyv422, "IYUV", false}, {CodecID::Vfw, PixelFormat::Yuyv422, "XVID", true},
  };
  for (const auto& c : cases) {
    // The pointer difference is the index of the failing row, since the rows have no name.
    EXPECT_EQ(GetExpectedRowOrder(c.codec, c.format, MakeCodecTag(c.fourcc)), c.topDown) << &c - cases;
  }
}

// Text after a number is ignored, so " 1.5x" gives 1.5. A zero divisor or a missing number gives 0
// instead of infinity or an error.
TEST(AspectText, IsARatioOrANumber) {
  const std::pair<const char*, double> cases[] = {
      {"16:9", 16.0 / 9}, {" 4 : 3", 4.0 / 3}, {"2.35", 2.35}, {" 1.5x", 1.5}, {"4:0", 0}, {":3", 0}, {"wide", 0},
  };
  for (const auto& [text, ratio] : cases) EXPECT_DOUBLE_EQ(ParseAspectRatio(text), ratio) << text;
}

}  // namespace
}  // namespace Quenta
