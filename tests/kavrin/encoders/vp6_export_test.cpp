// The fake compressor records the picture as VP6 would code it. These tests then do what a decoder does with that.
#include "helpers.h"
#include "vfw/records.h"

namespace Testing {
namespace {

using namespace Quenta;
using Doubles::Vp6Packet;
using testing::ElementsAre;

using Sampler = uint8_t (*)(int x, int y);
// The values run from 1 to 250 and then start over, so 0 never occurs. A step right adds 1 and a
// step down adds 3, which makes shifted or flipped rows visible: (10, 20) gives 71.
uint8_t Brightness(int x, int y) { return 1 + (x + 3 * y) % 250; }
// Here the steep direction is across, so that alpha mistaken for brightness does not match.
uint8_t Alpha(int x, int y) { return 1 + (7 * x + y) % 250; }

// Lists the samples from the top row down without padding, the same order in which Shown returns a
// decoded picture.
Bytes Plane(const Clip& clip, Sampler sample) {
  Bytes plane;
  for (int y = 0; y < clip.height; ++y) {
    for (int x = 0; x < clip.width; ++x) plane.push_back(sample(x, y));
  }
  return plane;
}

// A picture in the clip's layout, with Brightness for its luma or green, and Alpha.
Picture PatternPicture(const Clip& clip) {
  // Starts from a real picture of the clip, so the bytes that are not overwritten below, chroma or
  // blue and red, hold ordinary values.
  Picture picture = clip.PictureAt(0);
  const Host::Picture::Plane& plane = picture->planes[0];
  for (int y = 0; y < clip.height; ++y) {
    // In a bottom-up picture row 0 is the last in memory. The plane is read-only for its users,
    // but this picture was made here and has not been handed on yet.
    auto* row = const_cast<uint8_t*>(plane.data) + (clip.layout.topDown ? y : clip.height - 1 - y) * plane.pitch;
    for (int x = 0; x < clip.width; ++x) {
      if (clip.layout.format == PixelFormat::Yuyv422) {
        row[2 * x] = Brightness(x, y);
      } else {
        row[4 * x + 1] = Brightness(x, y);
        row[4 * x + 3] = Alpha(x, y);
      }
    }
  }
  return picture;
}

// Writes a single picture and lets the repeat count turn it into clip.pictures packets, so each
// packet holds the same pattern. The bit rate of 1000 and the group of 5 are what the tests later
// look for in the compressor's state.
Stream ExportPattern(const std::string& format, const std::string& codec, const Clip& clip) {
  const TempFolder folder;
  const std::string ext = std::string("gop='5' pix_fmt='") + NameOf(clip.layout.format) + "'";
  Exporter exporter(VideoProfile(format, "bitrate='1000' codec='" + codec + "'", clip, ext));
  EXPECT_TRUE(exporter.Open(folder / "a"));
  IEncodingMuxer* muxer = exporter->DoEncode();
  Picture picture = PatternPicture(clip);
  picture->repeatCount = clip.pictures;
  EXPECT_TRUE(Succeeded(muxer->BeginWriting() && muxer->WriteVideoFrame(0, picture.Get()) && muxer->EndWriting()));
  EXPECT_TRUE(exporter.Close());
  return ReadMedia(folder / "a", Depth::Packets).Video();
}

// Flash shows the first coded row at the top, and other players at the bottom. Both crop at the right and below.
Bytes Shown(std::span<const uint8_t> packet, const Clip& clip, bool flash) {
  // A packet is the compressor's record followed by one byte for each coded pixel. The size in the
  // record can exceed the clip's, and the surplus columns and rows are left out.
  const auto coded = ReadRecord<Vp6Packet>(packet);
  const Bytes rows(packet.begin() + sizeof(coded), packet.end());
  EXPECT_EQ(std::ssize(rows), coded.width * coded.height);
  Bytes shown;
  for (int y = 0; y < clip.height; ++y) {
    // With 42 rows coded as 48, a player other than Flash takes its top row from coded row 47. The
    // padding therefore has to lie in the first coded rows there, but in the last ones for Flash.
    // Using at makes a short packet throw.
    for (int x = 0; x < clip.width; ++x) shown.push_back(rows.at((flash ? y : coded.height - 1 - y) * coded.width + x));
  }
  return shown;
}

// The adjustment byte tells Flash what to crop: the upper four bits are the missing columns up to
// a multiple of 16, the lower four the missing rows. For 74x42 that is 80 - 74 = 6 and 48 - 42 =
// 6, hence 0x66, and 66x44 gives 14 and 4, hence 0xE4. Bgra reaches the compressor in its own
// size, yet 65 columns still announce 15.
TEST(Vp6Export, ShowsThePictureUprightOnceThePaddingIsCropped) {
  const struct {
    const char* codec;
    int width;
    int height;
    Layout layout;
    std::pair<int, int> coded;
    Bytes adjustment;
  } cases[] = {
      {"vp6f", 64, 48, {PixelFormat::Yuyv422}, {64, 48}, {0x00}},
      {"vp6f", 64, 48, {PixelFormat::Yuyv422, 6, false}, {64, 48}, {0x00}},
      {"vp6f", 74, 42, {PixelFormat::Yuyv422}, {80, 48}, {0x66}},
      {"vp6f", 66, 44, {PixelFormat::Yuyv422, 6, false}, {80, 48}, {0xE4}},
      {"vp6f", 65, 48, {PixelFormat::Bgra, 12}, {65, 48}, {0xF0}},
      {"vp6", 74, 42, {PixelFormat::Yuyv422}, {80, 48}, {}},
      {"vp6", 74, 42, {PixelFormat::Bgra, 12, false}, {74, 42}, {}},
  };
  for (const auto& [codec, width, height, layout, codedSize, adjustment] : cases) {
    SCOPED_TRACE(testing::Message() << codec << ' ' << width << 'x' << height << ' ' << NameOf(layout.format));
    // The AVI cases expect no adjustment at all, whereas a FLV without cropping still carries a
    // byte of zero.
    const bool flash = !adjustment.empty();
    const Clip clip{.pictures = 3, .width = width, .height = height, .layout = layout};
    const Stream video = ExportPattern(flash ? "flv" : "avi", codec, clip);

    EXPECT_EQ(video.codec, codec);
    EXPECT_EQ(video.extraData, adjustment);
    ASSERT_THAT(PacketTimesMs(video), ElementsAre(0, 40, 80));
    EXPECT_THAT(KeyPackets(video), ElementsAre(0));
    EXPECT_TRUE(Shown(video.packets[2].data, clip, flash) == Plane(clip, Brightness));

    const auto coded = ReadRecord<Vp6Packet>(video.packets[2].data);
    EXPECT_EQ(std::pair(coded.width, coded.height), codedSize);
    // The key distance in the state is one less than the group of 5.
    EXPECT_EQ(std::pair(coded.state.At(20), coded.state.At(56)), std::pair(1000, 4));
  }
}

// Colour and alpha are coded separately and must agree on key pictures, since both parts travel in
// one packet. The fake also makes a key of its own at a scene change, which alpha has to follow
// and which does not put off the regular key at 5.
TEST(Vp6Export, AlphaFollowsTheColourAndSharesItsKeyPictures) {
  const Clip clip{.pictures = 7, .width = 73, .height = 43, .layout = {PixelFormat::Bgra, 20}};
  const Stream video = ExportPattern("flv", "vp6a", clip);
  EXPECT_EQ(video.codec, "vp6a");
  EXPECT_THAT(video.extraData, ElementsAre(0x75));
  EXPECT_THAT(KeyPackets(video), ElementsAre(0, Doubles::kVp6SceneChange, 5));
  ASSERT_EQ(video.packets.size(), 7U);

  for (const StoredPacket& packet : video.packets) {
    const std::span<const uint8_t> bytes = packet.data;
    // The first three bytes give the size of the colour part, highest byte first. Alpha has no
    // size of its own and takes the rest of the packet.
    const size_t colourSize = bytes[0] << 16 | bytes[1] << 8 | bytes[2];
    ASSERT_EQ(colourSize, sizeof(Vp6Packet) + 73 * 43);
    const auto colour = bytes.subspan(3, colourSize);
    const auto alpha = bytes.subspan(3 + colourSize);
    EXPECT_TRUE(Shown(colour, clip, true) == Plane(clip, Brightness));
    EXPECT_TRUE(Shown(alpha, clip, true) == Plane(clip, Alpha));

    const auto coded = ReadRecord<Vp6Packet>(alpha);
    // Alpha gets three tenths of the bit rate, 300 of 1000. It is padded from 73x43 to 80x48,
    // while the colour part keeps the picture's size, as its length above shows.
    EXPECT_EQ(std::tuple(coded.width, coded.height, coded.state.At(20)), std::tuple(80, 48, 300));
    EXPECT_EQ(coded.frameMode == 0, packet.keyFrame);
  }
}

TEST(Vp6Export, ReportsWhatGoesWrong) {
  const Clip clip{.pictures = 2};
  // Three tenths of this rate leave the fake nothing to spend on alpha.
  ExpectExportRefused(VideoProfile("flv", "codec='vp6a' bitrate='3'", clip), clip, errUnexpected, kEncodingFailed);

  // Both pairs fail when the codec is opened: yuyv422 has no alpha to give to vp6a, and vp6f does
  // not accept bgr24.
  for (const auto& [video, ext] :
       {std::pair("codec='vp6a'", "pix_fmt='yuyv422'"), {"codec='vp6f'", "pix_fmt='bgr24'"}}) {
    ExpectExportRefused(VideoProfile("flv", video, clip, ext), clip, errUnexpected,
                        testing::StartsWith("Can't open codec"));
  }
}

}  // namespace
}  // namespace Testing
