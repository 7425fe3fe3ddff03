// Several streams of a kind, copied ones among them, with languages and chapters.
#include "fixture.h"

namespace Testing {
namespace {

using MultiStreams = ExportTest;

TEST_F(MultiStreams, EachHasItsOwnSettingsAndCountsItsOwnPictures) {
  const Clip clip;
  // The unknown element between the streams must be passed over without taking up an index, which
  // the count of four below confirms.
  const MediaFile media = RoundTrip(
      Profile("mp4", MultiStream(AudioParam({"aac", 44100}) + VideoParam({"h264"}) + "<Other/>" +
                                 VideoParam({"h264", 96, 72, 25, 900, "Aspect='16:9'"}) + AudioParam({"ac3"}))),
      clip);
  ASSERT_EQ(media.streams.size(), 4U);
  EXPECT_EQ(media.streams[0].sound.sampleRate, 44100);
  EXPECT_EQ(media.streams[1].width, 192);
  EXPECT_EQ(media.streams[2].width, 96);
  // 96x72 is 4:3 in pixels, so showing it at 16:9 takes pixels of (16/9) / (4/3) = 4/3.
  EXPECT_EQ(media.streams[2].sampleAspect, std::pair(4, 3));
  EXPECT_EQ(media.streams[3].codec, "ac3");
  // Video(n) and Audio(n) count within their kind, while streams[] follows the profile: Video(1)
  // is streams[2], and Audio(1) is streams[3].
  for (const int n : {0, 1}) {
    ASSERT_TRUE(ShowsClip(media.Video(n), clip));
    // A picture counter shared by both videos would start the second one late, so both must begin
    // at zero.
    EXPECT_EQ(media.Video(n).pictures[0].time, 0);
    EXPECT_TRUE(PlaysClip(media.Audio(n), clip));
  }
}

TEST_F(MultiStreams, LanguagesAndChaptersComeBackAsGiven) {
  const auto speaking = [](const std::string& language) {
    return AudioParam({.codec = "aac", .more = "Language='" + language + "'"});
  };
  // The audio streams name their language in different ways: in English, in the language itself,
  // as a three-letter code, and not at all. They come back as fre, ger, haw and eng.
  const std::string streams = VideoParam({.more = "Language='French'"}) + speaking("French") + speaking("Deutsch") +
                              speaking("haw") + AudioParam({"aac"});
  // Times are in milliseconds and come back in seconds. The empty name in the middle is replaced
  // by one made from the chapter's place, counted from one, hence Chapter2. The other names hold
  // characters outside ASCII, which must survive unchanged.
  const std::string chapters =
      "<ChapterParam start='0' end='250' name='Ouverture à l’été'/>"
      "<ChapterParam start='250' end='600' name=''/>"
      "<ChapterParam start='600' end='1000' name='終章 🎬'/>";
  const MediaFile media = RoundTrip(Profile("mp4", MultiStream(streams, chapters)));

  // The video was given French as well, but eng is what the file is expected to hold for it.
  EXPECT_EQ(media.Video().tags.at("language"), "eng");
  for (int n = 0; const char* language : {"fre", "ger", "haw", "eng"}) {
    EXPECT_EQ(media.Audio(n++).tags.at("language"), language);
  }
  const auto chapter = [](double start, double end, const char* title) {
    return testing::FieldsAre(testing::DoubleNear(start, 1e-6), testing::DoubleNear(end, 1e-6), title);
  };
  EXPECT_THAT(media.chapters, testing::ElementsAre(chapter(0, 0.25, "Ouverture à l’été"),
                                                   chapter(0.25, 0.6, "Chapter2"), chapter(0.6, 1, "終章 🎬")));
}

TEST_F(MultiStreams, AnAppleTvProfileFollowsEachAudioStreamWithAc3) {
  const Clip clip{.pictures = 10};
  const MediaFile media = RoundTrip(
      Profile("mov", MultiStream(AudioParam({"aac"}) + AudioParam({"mp3"}) + VideoParam()), "Apple TV"), clip);
  std::vector<std::string> codecs;
  for (const Stream& stream : media.streams) codecs.push_back(stream.codec);
  // The profile lists two audio streams and a video. Each audio stream gains an AC-3 stream right
  // behind it, which moves the video from index 2 to 4.
  EXPECT_THAT(codecs, testing::ElementsAre("aac", "ac3", "mp3", "ac3", "mpeg4"));
  // Here the host feeds the AC-3 streams itself, so they hold the sound once and not twice.
  EXPECT_NEAR(media.Audio(1).sound.Seconds(), clip.Seconds(), 0.05);
  EXPECT_TRUE(ShowsClip(media.Video(), clip));
}

TEST_F(MultiStreams, AnXsubEventWithoutABitmapIsRefused) {
  Exporter exporter(Profile("nut", MultiStream("<SubtitleParam SubtitleCodecName='xsub'/>")));
  ASSERT_TRUE(exporter.Open(file));
  IMultiMuxer2& muxer = *exporter->DoMultiEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  // No AddBitmap call follows, so the event reaches the encoder with nothing to draw. The refusal
  // comes from the write, after the header has been accepted.
  Host::SubtitleEvent empty;
  EXPECT_REFUSED(muxer.WriteFrame(0, false, MediaType::Subtitle, &empty), errUnexpected,
                 "Error when encoding is in process");
}

TEST_F(MultiStreams, ACopiedStreamIsOnlyCountedOnTheFirstOfTwoPasses) {
  const Clip clip{.flashAt = 12};
  const Stream source = RoundTrip(Profile("mp4", Audio({"aac"})), clip).Audio();

  Exporter exporter(
      Profile("mp4", MultiStream(VideoParam({"h264"}) + AudioParam({.codec = "aac", .more = "Remux='1'"}))));
  ASSERT_TRUE(exporter.Open(file));
  IMultiMuxer2& muxer = *exporter->DoMultiEncode();
  // The pass count and the description of the copied stream are set once, before the first
  // BeginWriting, and serve both passes. Stream 1 is the audio, second in the profile.
  ASSERT_TRUE(Succeeded(muxer.SetEncodingPass(2) && DescribeCopy(muxer, 1, source)));
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
    for (int i = 0; i < clip.pictures; ++i) {
      ASSERT_TRUE(Succeeded(muxer.WriteFrame(0, false, MediaType::Video, clip.PictureAt(i).Get())));
    }
    for (const StoredPacket& packet : source.packets) {
      Host::Packet frame = packet.Frame();
      // The second argument is true for a packet that is already encoded, and false for the
      // pictures above, which still have to be.
      ASSERT_TRUE(Succeeded(muxer.WriteFrame(1, true, MediaType::Audio, &frame)));
    }
    ASSERT_TRUE(Succeeded(muxer.EndWriting()));

    int64_t bytes = 0;
    int32_t elapsedMs = 0;
    ASSERT_TRUE(muxer.GetStreamStatistics(1, &bytes, &elapsedMs));
    // The copied stream is counted in both passes, from zero each time: a total carried over would
    // be double on the second.
    EXPECT_EQ(bytes, source.PayloadBytes());
    // Both times are cut to whole milliseconds before they are subtracted. From 5.9 ms to 10.1 ms
    // that gives 10 - 5 = 5, where cutting the difference of 4.2 would give 4.
    EXPECT_EQ(elapsedMs, source.packets.back().dts / kTicksPerMs - source.packets.front().dts / kTicksPerMs);
  }
  ASSERT_TRUE(exporter.Close());

  const MediaFile media = ReadMedia(file);
  EXPECT_TRUE(ShowsClip(media.Video(), clip));
  // The packets went in twice, once per pass. A payload equal to the source's shows that those of
  // the first pass never reached the file.
  EXPECT_EQ(media.Audio().PayloadBytes(), source.PayloadBytes());
  // Copied sound and encoded pictures must still line up, here to within 2 ms.
  EXPECT_NEAR(BeepAfterFlashMs(media.Video(), media.Audio()), 0, 2);
}

}  // namespace
}  // namespace Testing
