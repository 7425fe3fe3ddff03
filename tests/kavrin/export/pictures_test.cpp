// Pictures of every shape, on their way into an encoder.
#include <functional>

#include "fixture.h"

namespace Testing {
namespace {

// For tests that must call the muxer themselves, to alter single pictures or flush between them.
// Those that just need a clip encoded and read back use RoundTrip instead.
class Pictures : public ExportTest {
 protected:
  // Exports whatever `write` writes, and reads it back.
  Stream Export(const std::string& profile, const std::function<void(IEncodingMuxer&)>& write) {
    Exporter exporter(profile);
    EXPECT_TRUE(exporter.Open(file));
    IEncodingMuxer* muxer = exporter->DoEncode();
    // gtest's ASSERT macros work only in functions that return void, so a failed start throws, and
    // the module's message shows up in the test's failure.
    if (!muxer || !muxer->BeginWriting()) throw std::runtime_error(LastError().message);
    write(*muxer);
    EXPECT_TRUE(Succeeded(muxer->EndWriting()));
    // The file is read after Close, when the container has been finished.
    EXPECT_TRUE(exporter.Close());
    return ReadMedia(file).Video();
  }

  // FFV1 loses nothing, so a difference in the pictures read back comes from how the source was
  // taken in or converted, and not from the encoder.
  const std::string lossless = Profile("avi", Video({"ffv1"}));
};

TEST_F(Pictures, PaddingAndRowOrderChangeNoPixel) {
  // The padding of 13 leaves rows at odd offsets, which code that assumes aligned or tightly
  // packed rows would get wrong. The last layout joins padding with bottom-up order.
  for (const Layout layout : {Layout{}, {.padding = 13}, {.topDown = false}, {.padding = 64, .topDown = false}}) {
    const Clip clip{.pictures = 3, .grain = 20, .layout = layout};
    // 99 asks for far more than the 20 to 36 that converted pictures are held to elsewhere, since
    // nothing may be lost here.
    EXPECT_TRUE(ShowsClip(RoundTrip(lossless, clip).Video(), clip, 99)) << layout.padding << ' ' << layout.topDown;
  }
}

TEST_F(Pictures, EveryPixelFormatComesOutRightFromEitherEnd) {
  for (const PixelFormat format : AllPixelFormats()) {
    // One-bit formats cannot come near these limits and have a test of their own below.
    if (format == PixelFormat::MonoWhite || format == PixelFormat::MonoBlack) continue;
    const bool colourless = format == PixelFormat::Gray8 || format == PixelFormat::Pal8;
    for (const bool topDown : {true, false}) {
      // The bottom-up run also gets 5 bytes of padding, so that two runs per format cover row
      // order and padding together.
      const Clip clip{.pictures = 2, .layout = {format, topDown ? 0U : 5U, topDown}};
      EXPECT_TRUE(ShowsClip(RoundTrip(lossless, clip).Video(), clip, colourless ? 29 : 36))
          << NameOf(format) << (topDown ? "" : ", bottom-up");
    }
  }
}

TEST_F(Pictures, OneBitPicturesKeepBlackAndWhiteApart) {
  for (const PixelFormat format : {PixelFormat::MonoWhite, PixelFormat::MonoBlack}) {
    // The flash falls on the middle one of three pictures, so that both dark and bright ones occur
    // and swapped polarity would show.
    const Clip clip{.pictures = 3, .layout = {format}, .flashAt = 1};
    EXPECT_TRUE(ShowsClip(RoundTrip(lossless, clip).Video(), clip, 20)) << NameOf(format);
  }
}

TEST_F(Pictures, OddSizesAreScaledToEvenOnes) {
  // These differ in how they share colour: 4:2:0 over 2x2 pixels, 4:1:0 over 4x4, BGR not at all.
  // Neither 191 nor 143 divides evenly, so chroma planes must round up: for 4:1:0, 191 / 4 = 47.75
  // becomes 48 and 143 / 4 = 35.75 becomes 36.
  for (const PixelFormat format : {PixelFormat::Yuv420P, PixelFormat::Yuv410P, PixelFormat::Bgr24}) {
    for (const bool topDown : {true, false}) {
      const Clip clip{.pictures = 3, .width = 191, .height = 143, .layout = {format, 0, topDown}};
      const MediaFile media = RoundTrip(Profile("mp4", Video({"h264", 191, 143})), clip);
      EXPECT_EQ(media.Video().width, 192);
      EXPECT_EQ(media.Video().height, 144);
      EXPECT_TRUE(ShowsClip(media.Video(), clip)) << NameOf(format) << (topDown ? "" : ", bottom-up");
    }
  }
}

TEST_F(Pictures, UncompressedVideoTakesThePixelFormatAndItsAlignment) {
  // All rows ask for 193x145. 4:2:0 needs both sides even, hence 194x146. The packed formats widen
  // until a row fills whole groups of 4 bytes: 196 * 3 = 588 for bgr24 and 194 * 2 = 388 for
  // rgb555le, while bgra has 193 * 4 = 772 already. Their height may stay odd.
  const struct {
    const char* format;
    int width;
    int height;
  } rows[] = {{"yuv420p", 194, 146}, {"bgr24", 196, 145}, {"rgb555le", 194, 145}, {"bgra", 193, 145}};
  const Clip clip{.pictures = 2};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    const MediaFile media = RoundTrip(
        Profile("avi", Video({"rawvideo", 193, 145}) + Ext(std::string("pix_fmt='") + row.format + "'")), clip);
    EXPECT_EQ(media.Video().pixelFormat, row.format);
    EXPECT_EQ(media.Video().width, row.width);
    EXPECT_EQ(media.Video().height, row.height);
    EXPECT_TRUE(ShowsClip(media.Video(), clip));
  }
}

TEST_F(Pictures, SizeAndLayoutMayChangeFromOneToTheNext) {
  const Clip sources[] = {{},
                          {.width = 384, .height = 288, .layout = {PixelFormat::Bgra, 0, false}},
                          {.width = 160, .height = 120, .layout = {PixelFormat::Yuyv422, 8}},
                          {.layout = {.topDown = false}}};
  const Stream video = Export(Profile("mp4", Video({"h264"})), [&](IEncodingMuxer& muxer) {
    // The source changes with every picture, and each of the four comes round three times.
    // PictureAt gets the running index, so the result must look like one unbroken clip.
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(Succeeded(muxer.WriteVideoFrame(0, sources[i % 4].PictureAt(i).Get())));
  });
  EXPECT_TRUE(ShowsClip(video, {.pictures = 12}));
}

TEST_F(Pictures, RepeatCountSaysHowOftenOneIsShown) {
  // Picture 1 is shown three times, picture 2 not at all and picture 3 twice, which gives 0, 1, 1,
  // 1, 3, 3, 4.
  const uint32_t repeats[] = {1, 3, 0, 2, 1};
  for (const char* codec : {"h264", "mpeg4"}) {
    // Bottom-up BGRA goes through both the converter and the flip, neither of which may lose the count.
    for (const Layout layout : {Layout{}, {PixelFormat::Bgra, 0, false}}) {
      const Stream video = Export(Profile("mp4", Video({codec}) + Ext("bframes='2'")), [&](IEncodingMuxer& muxer) {
        for (int i = 0; i < 5; ++i) {
          Picture picture = Clip{.layout = layout}.PictureAt(i);
          picture->repeatCount = repeats[i];
          EXPECT_TRUE(Succeeded(muxer.WriteVideoFrame(0, picture.Get())));
        }
      });
      EXPECT_THAT(video.PictureNumbers(), testing::ElementsAre(0, 1, 1, 1, 3, 3, 4)) << codec;
      // Seven pictures are shown, so the last starts at 6 / 25 = 0.24 s. The dropped one leaves no
      // gap, and each repeat takes a full picture's time.
      EXPECT_NEAR(video.pictures.back().time, 6 / 25.0, 1e-4) << codec;
    }
  }
}

TEST_F(Pictures, NoPictureFlushesOneThatWasHeldBack) {
  const Clip clip{.pictures = 10};
  // B-frames make the encoder hold pictures back, without which there would be nothing to flush.
  const Stream video = Export(Profile("mp4", Video({"h264"}) + Ext("bframes='2'")), [&](IEncodingMuxer& muxer) {
    for (int i = 0; i < clip.pictures; ++i) EXPECT_TRUE(muxer.WriteVideoFrame(0, clip.PictureAt(i).Get()));
    int64_t before = 0;
    int64_t after = 0;
    muxer.GetStreamStatistics(0, &before, nullptr);
    // A null picture drains the encoder, and the byte count must grow although no new picture came
    // in. It is sent last because the encoder takes no more pictures afterwards.
    EXPECT_TRUE(Succeeded(muxer.WriteVideoFrame(0, nullptr)));
    muxer.GetStreamStatistics(0, &after, nullptr);
    EXPECT_GT(after, before);
  });
  EXPECT_TRUE(ShowsClip(video, clip));
}

// An encoder that holds nothing back has nothing to flush, and goes on taking pictures.
TEST_F(Pictures, NoPictureLeavesAnEncoderWithoutDelayAsItWas) {
  const Clip clip{.pictures = 10};
  for (const char* codec : {"msmpeg4", "mjpeg"}) {
    const Stream video = Export(Profile("avi", Video({codec})), [&](IEncodingMuxer& muxer) {
      for (int i = 0; i < clip.pictures; ++i) {
        // The flush comes before every picture, the first included, so it also meets an encoder
        // that has seen nothing yet.
        EXPECT_TRUE(Succeeded(muxer.WriteVideoFrame(0, nullptr)));
        EXPECT_TRUE(Succeeded(muxer.WriteVideoFrame(0, clip.PictureAt(i).Get())));
      }
    });
    EXPECT_TRUE(ShowsClip(video, clip)) << codec;
  }
}

TEST_F(Pictures, FieldOrderReachesAnInterlacedStream) {
  // Both orders are tried, so that a fixed default cannot pass for the host's choice.
  for (const bool topFieldFirst : {true, false}) {
    const std::string profile = Profile("vob", Video({"mpeg2video"}) + Ext("interlaced='1'"));
    const Stream video = Export(profile, [&](IEncodingMuxer& muxer) {
      for (int i = 0; i < 5; ++i) {
        // The encoder takes planar pictures, so this packed format has to be converted first, and
        // the field flags must outlast the conversion.
        Picture picture = Clip{.layout = {PixelFormat::Uyvy422}}.PictureAt(i);
        picture->interlaced = true;
        picture->topFieldFirst = topFieldFirst;
        EXPECT_TRUE(Succeeded(muxer.WriteVideoFrame(0, picture.Get())));
      }
    });
    // This is an ASSERT because the lines below index the third picture, which must exist.
    ASSERT_TRUE(ShowsClip(video, {.pictures = 5}));
    EXPECT_TRUE(video.pictures[2].interlaced);
    EXPECT_EQ(video.pictures[2].topFieldFirst, topFieldFirst);
  }
}

TEST_F(Pictures, CodecsWithoutFieldsSurviveTheInterlacedKey) {
  const Clip clip{.pictures = 3};
  for (const char* codec : {"svq1", "snow"}) {
    // The key must be harmless here: the export has to succeed and the pictures match, at a lower
    // limit than the default.
    EXPECT_TRUE(ShowsClip(RoundTrip(Profile("avi", Video({codec}) + Ext("interlaced='1'")), clip).Video(), clip, 25));
  }
}

TEST_F(Pictures, KeepTheirColoursInCodecsThatListGreyOrAPaletteFirst) {
  const Clip clip{.pictures = 3};
  // Taking the first pixel format that such a codec lists would cost the pictures their colours,
  // which the comparison with the clip would show.
  for (const char* codec : {"dpx", "exr", "zmbv"}) {
    EXPECT_TRUE(ShowsClip(RoundTrip(Profile("mov", Video({codec})), clip).Video(), clip)) << codec;
  }
}

TEST_F(Pictures, UnusableOnesAreRefusedAndHarmNothing) {
  // Each entry spoils one thing in an otherwise good picture, so a refusal can be traced to it.
  // The lambdas capture nothing and so convert to plain function pointers. The huge height is
  // 2^31, one more than a signed 32-bit integer holds. The entry that touches planes[2] needs the
  // clip's default format to have three planes.
  const std::pair<const char*, void (*)(Host::Picture&)> damages[] = {
      {"no format", [](Host::Picture& p) { p.format = PixelFormat::None; }},
      {"unknown format", [](Host::Picture& p) { p.format = static_cast<PixelFormat>(999); }},
      {"no width", [](Host::Picture& p) { p.width = 0; }},
      {"huge height", [](Host::Picture& p) { p.height = 0x8000'0000; }},
      {"wider than its planes", [](Host::Picture& p) { p.width *= 2; }},
      {"a plane missing", [](Host::Picture& p) { p.planes.pop_back(); }},
      {"a null plane", [](Host::Picture& p) { p.planes[1].data = nullptr; }},
      {"too few rows", [](Host::Picture& p) { p.planes[0].rows /= 2; }},
      {"pitch below the row", [](Host::Picture& p) { p.planes[2].pitch = 1; }},
  };
  // One good picture goes with each damage, so a new entry lengthens the clip by itself.
  const Clip clip{.pictures = static_cast<int>(std::size(damages))};
  const Stream video = Export(lossless, [&](IEncodingMuxer& muxer) {
    for (int i = 0; i < clip.pictures; ++i) {
      SCOPED_TRACE(damages[i].first);
      Picture picture = clip.PictureAt(i);
      // The picture is written intact before it is damaged and offered again, which shows that the
      // damage alone causes the refusal.
      EXPECT_TRUE(Succeeded(muxer.WriteVideoFrame(0, picture.Get())));
      damages[i].second(*picture);
      EXPECT_REFUSED(muxer.WriteVideoFrame(0, picture.Get()), errBadParam);
    }
  });
  // Only the intact pictures may be in the file, in order and without loss: a refused one must
  // neither take up a place nor disturb the next.
  EXPECT_TRUE(ShowsClip(video, clip, 99));
}

}  // namespace
}  // namespace Testing
