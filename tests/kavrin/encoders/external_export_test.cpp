/*
 * Exports short clips through encoders that live outside the library and reads the written files
 * back. For ati_h264 the pictures are decoded and compared with the clip; for the Windows Media
 * codecs the raw packets and the header are inspected, because they carry what the encoder was
 * told. The Doubles constants travel in the profile's bitrate, which is how a test picks an
 * encoder that fails, gives too much or gives nothing.
 */
#include "external/records.h"
#include "helpers.h"

namespace Testing {
namespace {

using namespace Quenta;
using testing::ElementsAre;

std::string WindowsMediaProfile(const Clip& clip, int kilobits, const std::string& codec = "wvc1") {
  return VideoProfile("avi", "codec='" + codec + "' bitrate='" + std::to_string(kilobits) + "'", clip);
}

TEST(ExternalExport, AtiDecodesWithItsTimesAndKeyPictures) {
  const struct {
    const char* format;
    const char* ext;
    Layout layout;
    uint32_t passes;
  } cases[] = {
      {"mp4", "", {.padding = 24}, 1},
      {"avi", "", {.topDown = false}, 2},
      {"lib_matroska", "pix_fmt='bgra'", {PixelFormat::Bgra}, 1},  // the codec insists on its own format
  };
  const TempFolder folder;
  for (const auto& [format, ext, layout, passes] : cases) {
    SCOPED_TRACE(format);
    const Clip clip{.layout = layout};
    ASSERT_TRUE(ExportClip(VideoProfile(format, "codec='ati_h264'", clip, ext), folder / format, clip, {passes}));
    const Stream video = ReadMedia(folder / format).Video();
    EXPECT_TRUE(ShowsClip(video, clip));
    EXPECT_THAT(KeyPackets(video), ElementsAre(0, 10, 20));
  }
}

TEST(ExternalExport, AtiTurns1080RowsInto1072) {
  const TempFolder folder;
  // 1080 is no multiple of 16 and comes out as 67 * 16 = 1072, while 1088 is 68 * 16 and stays.
  for (const auto& [asked, written] : {std::pair(1080, 1072), {1088, 1088}}) {
    const Clip clip{.pictures = 2, .height = asked};
    ASSERT_TRUE(ExportClip(VideoProfile("mp4", "codec='ati_h264'", clip), folder / "a.mp4", clip));
    const Stream video = ReadMedia(folder / "a.mp4").Video();
    EXPECT_EQ(video.height, written);
    EXPECT_TRUE(ShowsClip(video, clip));
  }
}

TEST(ExternalExport, WindowsMediaEncodersGetTheSettingsAndGiveTheHeader) {
  const Clip clip{.pictures = 3, .flashAt = 1};
  const TempFolder folder;
  for (const auto& [codec, tag] : {std::pair("wvc1", "WVC1"), {"wmv3", "WMV3"}}) {
    ASSERT_TRUE(ExportClip(WindowsMediaProfile(clip, 700, codec), folder / "a.avi", clip));
    const Stream video = ReadMedia(folder / "a.avi", Depth::Packets).Video();
    EXPECT_EQ(video.fourcc, tag);
    ASSERT_THAT(PacketTimesMs(video), ElementsAre(0, 40, 80));
    // Packet 1 belongs to the flash. Its single byte, 235, is white in video-range luma, so the
    // picture's content did reach the encoder.
    EXPECT_THAT(video.packets[1].data, ElementsAre(235));

    const auto told = ReadRecord<Doubles::WindowsMediaHeader>(video.extraData);
    EXPECT_EQ(std::string(told.codec, 4), tag);
    // The profile's 700 kilobits arrive as bits, and the rate of 25 arrives as the fraction
    // 25025/1001.
    EXPECT_EQ(std::tuple(told.bitRate, told.timeBaseLow, told.timeBaseHigh, told.width, told.height),
              std::tuple(700'000, 25025U, 1001U, 192U, 144U));
  }
}

TEST(ExternalExport, AnEarlierErrorDoesNotTurnNoBytesIntoAFailure) {
  const Clip clip;
  const TempFolder folder;
  Exporter exporter(WindowsMediaProfile(clip, Doubles::kGivesNoBytes));
  ASSERT_TRUE(exporter.Open(folder / "a.avi"));
  IEncodingMuxer* muxer = exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer->BeginWriting()));
  for (int i = 0; i < 3; ++i) {
    // Set anew before each write, so that an old error is there when the encoder gives no bytes. A
    // muxer that judged by the last error alone would take that for a failure.
    GetVarneException()->Set(errIO, "An earlier failure", 0, "");
    EXPECT_TRUE(Succeeded(muxer->WriteVideoFrame(0, clip.PictureAt(i).Get())));
  }
  ASSERT_TRUE(Succeeded(muxer->EndWriting()));
  ASSERT_TRUE(exporter.Close());
  // The middle picture gave no packet. Its place at 40 ms stays empty, and the third keeps its own
  // time.
  EXPECT_THAT(PacketTimesMs(ReadMedia(folder / "a.avi", Depth::Packets).Video()), ElementsAre(0, 80));
}

TEST(ExternalExport, ReportsWhatGoesWrong) {
  const Clip clip{.pictures = 3};
  ExpectExportRefused(WindowsMediaProfile(clip, Doubles::kRefusesToOpen), clip, errUnexpected,
                      testing::StartsWith("Can't open codec"));
  for (const int trouble : {Doubles::kFails, Doubles::kGivesTooMuch}) {
    ExpectExportRefused(WindowsMediaProfile(clip, trouble), clip, errUnexpected, kEncodingFailed);
  }
}

}  // namespace
}  // namespace Testing
