/*
 * Exports whole clips through the fake Video for Windows compressors and reads the files back to
 * compare pictures, times, key packets and errors. The compressor is chosen by fourcc in the
 * profile, and its behaviour by a saved state in the extended settings. Tests of the lossless fake
 * decode the video, while the one of the raw fake looks into the packets, where a record precedes
 * the pixels.
 */
#include "helpers.h"
#include "vfw/records.h"

namespace Testing {
namespace {

using namespace Quenta;
using testing::ElementsAre;

// Leaves pix_fmt and vfw_state out, so each test adds its own through the extended settings.
constexpr char kLossless[] = "codec='vfw' fourcc='FFV1'";

// A Doubles::LosslessState each, in Base64.
constexpr char kSkipPicture2[] = "vfw_state='AgAAAP//////////'";
constexpr char kFailPicture2[] = "vfw_state='/////wIAAAD/////'";
constexpr char kOversizePicture2[] = "vfw_state='//////////8CAAAA'";

// The host's layout and the format given to the compressor vary separately, so rows may have to be
// converted, turned over or freed of padding on the way. With a group of 5, the 12 pictures have
// their keys at 0, 5 and 10.
TEST(VfwExport, DecodesUprightWithItsTimesAndKeyPictures) {
  const struct {
    PixelFormat compressorFormat;
    Layout host;
  } cases[] = {
      {PixelFormat::Yuyv422, {}},
      {PixelFormat::Yuyv422, {.format = PixelFormat::Yuyv422, .padding = 12}},
      {PixelFormat::Bgra, {}},
      {PixelFormat::Bgra, {.format = PixelFormat::Bgra, .padding = 12, .topDown = false}},
      {PixelFormat::Bgr24, {.format = PixelFormat::Bgr24, .padding = 5, .topDown = false}},
      {PixelFormat::Rgb555Le, {}},
      {PixelFormat::Rgb555Le, {.format = PixelFormat::Rgb555Le, .topDown = false}},
  };
  const TempFolder folder;
  for (const auto& [format, host] : cases) {
    SCOPED_TRACE(testing::Message() << NameOf(host.format) << " as " << NameOf(format));
    // At 196 pixels a 24-bit row is 588 bytes, and the padding of 5 makes a pitch of 593, which is
    // no multiple of four.
    const Clip clip{.pictures = 12, .width = 196, .layout = host};
    const std::string ext = std::string("gop='5' pix_fmt='") + NameOf(format) + "'";
    ASSERT_TRUE(ExportClip(VideoProfile("avi", kLossless, clip, ext), folder / "a.avi", clip));

    const Stream video = ReadMedia(folder / "a.avi").Video();
    EXPECT_EQ(video.fourcc, "FFV1");
    EXPECT_TRUE(ShowsClip(video, clip));
    EXPECT_THAT(KeyPackets(video), ElementsAre(0, 5, 10));
  }
}

// The profile names no pix_fmt, so the export has to find one that the compressor accepts. A row
// here is 34 * 3 = 102 bytes, which a bitmap pads to 104, and the packet must come out without
// those two bytes.
TEST(VfwExport, FindsThePixelFormatThatTheCompressorTakes) {
  // The tight rows of 24-bit pictures this wide are not those of a bitmap.
  const Clip clip{.pictures = 2, .width = 34, .height = 20, .layout = {PixelFormat::Bgr24}};
  const TempFolder folder;
  ASSERT_TRUE(ExportClip(VideoProfile("avi", "codec='vfw' fourcc='RAW'", clip), folder / "a.avi", clip));

  const Stream video = ReadMedia(folder / "a.avi", Depth::Packets).Video();
  ASSERT_EQ(video.packets.size(), 2U);
  Picture expected = clip.PictureAt(1);
  // The compressor's record comes first in the packet, and the 2040 bytes of picture follow it.
  EXPECT_TRUE(std::ranges::equal(std::span(video.packets[1].data).subspan(sizeof(Doubles::RawPacket)),
                                 std::span(expected->planes[0].data, 34 * 3 * 20)));
}

// The state has to be set again for each encoder that is opened: with two streams and two passes,
// one that missed it would code picture 2 after all. That picture would be due at 80 ms, and the
// gap must stay, with the next one still at 120.
TEST(VfwExport, EveryStreamGetsTheSavedStateInEveryPassAndASkippedPictureKeepsItsTime) {
  const Clip clip{.pictures = 5};
  const std::string stream =
      "<VideoParam VideoCodecName='vfw' FourCC='FFV1' Width='192' Height='144' FrameRate='25' VideoBitrate='1000'/>";
  const std::string profile = std::string("<Profile format='avi'><Ext MultiStream='1' ") + kSkipPicture2 +
                              "><StreamParams>" + stream + stream + "</StreamParams></Ext></Profile>";
  const TempFolder folder;
  ASSERT_TRUE(ExportClip(profile, folder / "a.avi", clip, {.passes = 2}));

  const MediaFile file = ReadMedia(folder / "a.avi");
  for (const int i : {0, 1}) {
    EXPECT_THAT(file.Video(i).PictureNumbers(), ElementsAre(0, 1, 3, 4));
    EXPECT_THAT(PacketTimesMs(file.Video(i)), ElementsAre(0, 40, 120, 160));
  }
}

// A failure in the middle of encoding and a codec that cannot be opened give the same error code,
// so the message has to tell them apart. The second loop has no fourcc at all, then one that is
// not accepted for compression.
TEST(VfwExport, ReportsWhatGoesWrong) {
  const Clip clip{.pictures = 5};
  for (const char* state : {kFailPicture2, kOversizePicture2}) {
    ExpectExportRefused(VideoProfile("avi", kLossless, clip, state), clip, errUnexpected, kEncodingFailed);
  }
  for (const char* video : {"codec='vfw'", "codec='vfw' fourcc='DECO'"}) {
    ExpectExportRefused(VideoProfile("avi", video, clip), clip, errUnexpected, testing::StartsWith("Can't open codec"));
  }
}

}  // namespace
}  // namespace Testing
