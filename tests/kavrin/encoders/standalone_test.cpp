/*
 * Drives video encoders directly, without a muxer. The order of calls is SetInputType and
 * SetParam, then Open, then Encode for each picture; OpenEncoder wraps the first three and throws
 * if one fails. The tests cover the packets and their times, the parameter record, and how errors
 * are reported. A null packet can mean a failure or a picture held back, so the last error matters
 * as much as the result.
 */
#include "helpers.h"

namespace Testing {
namespace {

using namespace Quenta;

TEST(StandaloneEncoder, TurnsSixtyPicturesIntoSixtyPacketsThatDecodeToThem) {
  const struct {
    const char* name;
    const char* file;
    Layout layout;
  } cases[] = {
      {"h264", "a.h264", {}},
      {"FF::libx264", "b.h264", {.padding = 7, .topDown = false}},
      {"mpeg4", "c.m4v", {.padding = 32}},
      {"xvid", "d.m4v", {.topDown = false}},
  };
  const TempFolder folder;
  for (const auto& [name, file, layout] : cases) {
    SCOPED_TRACE(name);
    const Clip clip{.pictures = 60, .layout = layout};
    const auto encoder = OpenEncoder(name, clip.PictureAt(0), [](VideoEncoderParam& param) {
      // The upper 32 bits hold 25 and the lower hold 1, for 25 pictures a second. The aspect is
      // packed likewise in 16-bit halves, 4 above 3, and is read back below as 4:3.
      param.time_base = uint64_t{25} << 32 | 1;
      param.aspect = 4 << 16 | 3;
      param.gop_size = 20;
      param.bit_rate = 1'000'000;
    });

    Bytes stream;
    std::vector<bool> keys;
    for (int i = 0; i < clip.pictures; ++i) {
      ICompressedFrame* packet = encoder->Encode(clip.PictureAt(i).Get());
      ASSERT_TRUE(Succeeded(packet)) << "picture " << i;
      // A picture lasts 40 ms, which is 400,000 units of 100 ns. Both times agree because no
      // picture is reordered.
      EXPECT_EQ(packet->GetPts(), i * 400'000);
      EXPECT_EQ(packet->GetDts(), i * 400'000);
      keys.push_back(packet->IsKeyFrame());
      // Packets are joined with nothing between them, which makes a raw stream that can be read as
      // a file.
      stream.insert(stream.end(), packet->GetData(), packet->GetData() + packet->GetSize());
    }

    WriteFile(folder / file, stream);
    const Stream video = ReadMedia(folder / file).Video();
    EXPECT_EQ(video.sampleAspect, std::pair(4, 3));
    ASSERT_EQ(video.pictures.size(), 60U);
    for (int i = 0; i < clip.pictures; ++i) {
      EXPECT_GT(Psnr(video.pictures[i], clip.ImageAt(i)), 32) << "picture " << i;
      // The encoder's key flags must match the decoded picture types as well as the group size:
      // pictures 0, 20 and 40.
      EXPECT_EQ(keys[i], video.pictures[i].type == 'I') << "picture " << i;
      EXPECT_EQ(keys[i], i % 20 == 0) << "picture " << i;
    }
  }
}

TEST(StandaloneEncoder, JpegEncodersOpenForTheVideoRangeTheyAccept) {
  const Clip clip;
  for (const char* name : {"mjpeg", "ljpeg"}) {
    EXPECT_TRUE(Succeeded(OpenEncoder(name, clip.PictureAt(0))->Encode(clip.PictureAt(0).Get()))) << name;
  }
}

TEST(StandaloneEncoder, APictureHeldBackIsNoError) {
  const Clip clip;
  const auto encoder =
      OpenEncoder("mpeg4", clip.PictureAt(0), [](VideoEncoderParam& param) { param.max_b_frames = 2; });
  // An old error is planted first. Encode must clear it, or a caller would take the null packet
  // for a failure.
  GetVarneException()->Set(errIO, "An earlier failure", 0, "");
  EXPECT_EQ(encoder->Encode(clip.PictureAt(0).Get()), nullptr);
  EXPECT_EQ(LastError().code, 0);
}

// FFmpeg's MPEG family reads a second pass's statistics without bounds, and stopped the process on these.
TEST(StandaloneEncoder, RefusesSecondPassStatisticsThatCannotBeReadWhole) {
  constexpr uint32_t kSecondPass = 0x400;
  const std::string line =
      "out:0 type:1 q:2 itex:0 ptex:900 mv:0 misc:40 fcode:1 bcode:1 mc-var:0 var:0 icount:0 "
      "skipcount:0 hbits:0;";
  // In turn: no statistics, a lone record numbered 5, three records of which two are numbered 0
  // and one 7, and a record without its "in:" number.
  const std::string damaged[] = {"", "in:5 " + line, "in:0 " + line + "in:0 " + line + "in:7 " + line, line};
  const Clip clip;
  for (const std::string& statistics : damaged) {
    SCOPED_TRACE(statistics);
    auto encoder = Kavrin().CreateVideoEncoder("mpeg4");
    VideoEncoderParam param = *encoder->GetParam();
    param.flags = kSecondPass;
    // Points into the string of this round, which outlives the call to Open below.
    param.stats_in = statistics.c_str();
    ASSERT_TRUE(encoder->SetInputType(clip.PictureAt(0).Get()) && encoder->SetParam(&param));
    EXPECT_REFUSED(encoder->Open(), errUnexpected, testing::StartsWith("Can't open codec for encoding"));
  }
}

TEST(StandaloneEncoder, GivesTheGlobalHeaderAndStartsAgainWhenReopened) {
  const Clip clip;
  const auto encoder = OpenEncoder("h264", clip.PictureAt(0), [](VideoEncoderParam& param) { param.flags = 0x400000; });
  // OpenEncoder did the first opening, and the Open at the end of a round prepares the next. A key
  // picture at time 0 in the second round shows that neither the count nor the references carried
  // over.
  for (int opening = 0; opening < 2; ++opening) {
    uint32_t size = 0;
    const uint8_t* header = encoder->GetExtraData(&size);
    ASSERT_GT(size, 5U);
    EXPECT_THAT(Bytes(header, header + 5), testing::ElementsAre(0, 0, 0, 1, 0x67));  // a sequence parameter set

    ICompressedFrame* packet = encoder->Encode(clip.PictureAt(opening).Get());
    ASSERT_TRUE(Succeeded(packet));
    EXPECT_TRUE(packet->IsKeyFrame());
    EXPECT_EQ(packet->GetPts(), 0);
    ASSERT_TRUE(Succeeded(encoder->Open()));
  }
}

TEST(StandaloneEncoder, JudgesInputTypesWithoutRecordingAnError) {
  const struct {
    const char* name;
    PixelFormat format;
    uint32_t width;
    uint32_t height;
    bool supported;
  } cases[] = {
      {"mpeg4", PixelFormat::Yuv420P, 16, 16, true},    {"mpeg4", PixelFormat::Yuv420P, 14, 16, false},
      {"mpeg4", PixelFormat::Yuv420P, 16, 14, false},   {"mpeg4", PixelFormat::Yuv420P, 33, 32, false},
      {"mpeg4", PixelFormat::Bgra, 32, 32, false},      {"h264", PixelFormat::Yuv422P, 32, 32, true},
      {"rawvideo", PixelFormat::Yuv420P, 33, 33, true}, {"rawvideo", PixelFormat::Bgra, 32, 32, false},
  };
  for (const auto& [name, format, width, height, supported] : cases) {
    SCOPED_TRACE(testing::Message() << name << ' ' << NameOf(format) << ' ' << width << 'x' << height);
    Host::Picture type;
    type.format = format;
    type.width = width;
    type.height = height;
    const auto encoder = Kavrin().CreateVideoEncoder(name);
    // Clears what earlier calls left, so a code of 0 afterwards speaks for the query alone.
    // SetInputType refuses the same types, but with an error.
    ResetError();
    EXPECT_EQ(encoder->IsInputTypeSupported(&type), supported);
    EXPECT_EQ(LastError().code, 0);
    if (!supported) EXPECT_REFUSED(encoder->SetInputType(&type), errBadInputFormat, kBadInput);
  }
}

TEST(StandaloneEncoder, TakesOnlyTheWholeVersionsOfAParameterRecord) {
  const auto encoder = Kavrin().CreateVideoEncoder("mpeg4");
  // The size ends 8 bytes past the first version, in the middle of the second. The record is cut
  // back to the first, so qmax is taken while max_b_frames and rc_max_rate keep their defaults of
  // 0 and -1.
  VideoEncoderParam param{.size = kVideoEncoderParamSizeV1 + 8, .qmax = 9, .max_b_frames = 3, .rc_max_rate = 5};
  ASSERT_TRUE(encoder->SetParam(&param));
  // A reference to the encoder's own record, so it also shows the result of the second SetParam.
  const VideoEncoderParam& kept = *encoder->GetParam();
  EXPECT_EQ(std::tuple(kept.size, kept.qmax, kept.max_b_frames, kept.rc_max_rate),
            std::tuple(kVideoEncoderParamSizeV1, 9, 0, -1));

  // A size beyond the second version is cut to it. Now the later fields count, and the reserved
  // one is kept as 0.
  param.size = 1000;
  param.reserved = 7;
  ASSERT_TRUE(encoder->SetParam(&param));
  EXPECT_EQ(std::tuple(kept.size, kept.max_b_frames, kept.rc_max_rate, kept.reserved),
            std::tuple(kVideoEncoderParamSizeV2, 3, 5, 0U));
}

TEST(StandaloneEncoder, RefusesMisuseAndStaysUsable) {
  const Clip clip;
  const auto encoder = Kavrin().CreateVideoEncoder("mpeg4");
  uint32_t size = 0;
  EXPECT_EQ(encoder->GetCapabilities(), 8U);
  EXPECT_REFUSED(encoder->SetState("x", 1), errNotSupported, "SetState");
  EXPECT_REFUSED(encoder->SetInputType(nullptr), errBadPointer, "Bad pointer");
  EXPECT_REFUSED(encoder->SetParam(nullptr), errBadPointer, "Bad pointer");
  EXPECT_REFUSED(encoder->Open(), errUnexpected, "Can't open codec for encoding");
  EXPECT_REFUSED(encoder->Encode(clip.PictureAt(0).Get()), errWrongState, "Please call Open first");
  EXPECT_REFUSED(encoder->GetExtraData(&size), errWrongState, "Please call Open first");

  ASSERT_TRUE(encoder->SetInputType(clip.PictureAt(0).Get()) && encoder->Open());
  EXPECT_REFUSED(encoder->Encode(nullptr), errBadPointer, "Bad pointer");
  EXPECT_REFUSED(encoder->GetExtraData(nullptr), errBadPointer, "Bad pointer");

  // The open codec would read past a smaller picture, so a new input type waits for the next Open.
  Picture narrow(MovingImage(0, 64, clip.height));
  ASSERT_TRUE(encoder->SetInputType(narrow.Get()));
  Picture otherFormat(clip.ImageAt(0), {.format = PixelFormat::Yuv422P});
  Picture planeMissing = clip.PictureAt(0);
  planeMissing->planes[2].data = nullptr;
  // One picture is too narrow, one has another pixel format and one lacks a plane. The narrow one
  // is refused although it matches the input type just set, because Encode goes by what the codec
  // was opened with.
  for (Picture* picture : {&narrow, &otherFormat, &planeMissing}) {
    EXPECT_REFUSED(encoder->Encode(picture->Get()), errBadParam, kBadInput);
  }
  // The refusals left the open codec as it was, so a picture of the old size still works; after
  // another Open, the narrow one is accepted.
  EXPECT_TRUE(Succeeded(encoder->Encode(clip.PictureAt(0).Get())));
  EXPECT_TRUE(Succeeded(encoder->Open() && encoder->Encode(narrow.Get())));
}

}  // namespace
}  // namespace Testing
