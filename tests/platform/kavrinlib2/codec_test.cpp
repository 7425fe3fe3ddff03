/*
 * Tests encoder and muxer lookup and the packets that opened encoders produce, against the FFmpeg
 * libraries installed on the machine. The suite registers the library's formats and codecs once,
 * before the first test. The encoding tests then follow the caller's path: find a codec, fill in a
 * context, open it, and pass planes in for a packet of known size and content. The last test needs
 * no codec and checks the rewriting of H.264 start codes on its own.
 */
#include "kavrinlib2/codec.h"

#include <gmock/gmock.h>

#include <cstring>

#include "kavrinlib2/format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace KavrinLib {
namespace {

using testing::ElementsAre;

class CodecLibrary : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_library();
    register_all();
  }
};

TEST_F(CodecLibrary, OffersEverythingInstalledByNameButTheTwoNamesThatAreTheModules) {
  void* cursor = nullptr;
  while (const ::AVCodec* installed = av_codec_iterate(&cursor)) {
    if (!av_codec_is_encoder(installed)) continue;
    const AVCodec* found = find_encoder_by_name(installed->name);
    // Both sides must agree for each encoder: the lookup gives null for "text" and for no other
    // name.
    ASSERT_EQ(found == nullptr, installed->name == std::string_view("text")) << installed->name;
    if (!found) continue;
    EXPECT_EQ(codec_media_type(found->id), found->type) << installed->name;
  }
  // FFmpeg keeps its place in the cursor, so a new walk over another list has to start from null
  // again.
  cursor = nullptr;
  while (const ::AVOutputFormat* installed = av_muxer_iterate(&cursor)) {
    const bool hidden = installed->name == std::string_view("webm");
    EXPECT_EQ(guess_output_format(installed->name) == nullptr, hidden) << installed->name;
  }
}

TEST_F(CodecLibrary, PrefersTheModulesCodecByNameAndSoftwareById) {
  // Static, because the lookup hands back the address of the registered object itself, as the
  // checks below show.
  static constexpr AVCodec kHardware{.name = "h264_vaapi", .type = AVMediaType::Video, .id = CodecID::H264};
  static constexpr AVCodec kOnlyOne{.name = "only_one", .type = AVMediaType::Video, .id = CodecID::Vc1};
  register_codec(kHardware);
  register_codec(kOnlyOne);

  EXPECT_EQ(find_encoder_by_name("h264_vaapi"), &kHardware);
  // H264 now has two candidates, and the id must not lead to the hardware one. Vc1 has only the
  // codec registered here, so that one is taken.
  EXPECT_STREQ(find_encoder(CodecID::H264)->name, "libx264");
  EXPECT_STREQ(find_encoder(CodecID::Vorbis)->name, "libvorbis");
  EXPECT_EQ(find_encoder(CodecID::Vc1), &kOnlyOne);
}

TEST_F(CodecLibrary, FeedsAnEncoderThatTakesNoneOfTheCallersFormats) {
  // v210 stores 10-bit 4:2:2 without loss: Cb, Y and Cr in the first word.
  const AVCodec& codec = *find_encoder_by_name("v210");
  AVCodecContext context;
  context.width = 48;
  context.height = 2;
  context.time_base = {1, 25};
  context.pix_fmt = codec.pix_fmts.front();
  ASSERT_EQ(context.pix_fmt, PixelFormat::Yuv422P);
  ASSERT_EQ(open_codec(context, codec), 0);

  std::vector<uint8_t> luma(96, 100), cb(48, 50), cr(48, 200), packet(1024);
  const AVFrame picture{.data = {luma.data(), cb.data(), cr.data()}, .linesize = {48, 24, 24}};
  // v210 packs 6 pixels into 16 bytes, so a row of 48 takes 128 bytes and two rows take 256.
  ASSERT_EQ(encode_video(context, packet, &picture), 256);
  uint32_t word = 0;
  std::memcpy(&word, packet.data(), sizeof word);
  // Eight bits become ten by a factor of 4: Cb 50 is 200 in the lowest ten bits, Y 100 is 400
  // above it, and Cr 200 is 800 above that.
  EXPECT_EQ(word, 50U * 4 | (100U * 4) << 10 | (200U * 4) << 20);

  EXPECT_LT(encode_video(context, std::span(packet).first(255), &picture), 0) << "a packet is never cut";
}

TEST_F(CodecLibrary, ReadsOnlyTheChromaThatAnOddSizedPictureHas) {
  AVCodecContext context;
  context.width = context.height = 3;
  context.time_base = {1, 25};
  context.pix_fmt = PixelFormat::Yuv420P;
  ASSERT_EQ(open_codec(context, *find_encoder(CodecID::RawVideo)), 0);

  // The caller has one sample of each chroma, while the packet holds 2 by 2: 9 + 4 + 4 = 17 bytes.
  // The single sample is repeated, and reading a second one would run off the vector.
  std::vector<uint8_t> luma{1, 2, 3, 4, 5, 6, 7, 8, 9}, cb{20}, cr{30}, packet(17);
  const AVFrame picture{.data = {luma.data(), cb.data(), cr.data()}, .linesize = {3, 1, 1}};
  ASSERT_EQ(encode_video(context, packet, &picture), 17);
  EXPECT_THAT(packet, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 20, 20, 20, 30, 30, 30, 30));
}

TEST(AvcUnits, GetTheirLengthsInPlaceOfStartCodes) {
  using Bytes = std::vector<uint8_t>;
  // In turn: start codes of four and of three bytes; bytes before the first start code and zeros
  // before the next one, both dropped, while a lone 0, 1 stays in its unit; start codes with
  // nothing between them; no start code at all.
  const std::pair<Bytes, Bytes> cases[] = {
      {{0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68}, {0, 0, 0, 2, 0x67, 1, 0, 0, 0, 1, 0x68}},
      {{9, 1, 0, 0, 1, 0x65, 0, 1, 0, 0, 0, 0, 1, 0x41}, {0, 0, 0, 3, 0x65, 0, 1, 0, 0, 0, 1, 0x41}},
      {{0, 0, 1, 0, 0, 1}, {}},
      {{0, 1}, {}},
  };
  for (const auto& [annexB, expected] : cases) {
    // The byte put in beforehand must be gone afterwards: the result replaces what the vector
    // held.
    Bytes units{0xFF};
    avc_parse_nal_units(annexB, units);
    EXPECT_EQ(units, expected);
  }
}

}  // namespace
}  // namespace KavrinLib
