// One pass and two, one export after another, and the statistics of each.
#include "fixture.h"

#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Testing {
namespace {

double KbitRate(const Stream& video, const Clip& clip) {
  return static_cast<double>(video.PayloadBytes()) * 8 / 1000 / clip.Seconds();
}

using Passes = ExportTest;

TEST_F(Passes, TwoLandOnTheBitRateAndLeaveNothingBehind) {
  const ScratchSpace scratch;
  const Clip clip{.pictures = 200, .grain = 10};
  for (const char* codec : {"h264", "mpeg4"}) {
    SCOPED_TRACE(codec);
    const MediaFile media =
        RoundTrip(Profile("mp4", Video({.codec = codec, .kbitRate = 500}) + Audio({"aac"})), clip, {.passes = 2});
    EXPECT_NEAR(KbitRate(media.Video(), clip), 500, 25);
    EXPECT_TRUE(ShowsClip(media.Video(), clip, 28));
    EXPECT_TRUE(PlaysClip(media.Audio(), clip));
    EXPECT_THAT(scratch.List(), testing::IsEmpty());
  }
}

TEST_F(Passes, EachStreamKeepsItsOwnFirstPassStatistics) {
  const Clip clip{.pictures = 30};
  const std::string streams = VideoParam({"h264"}) + VideoParam({"h264", 96, 72}) + VideoParam({"mpeg2video"}) +
                              VideoParam({"theora"}) + VideoParam({"libvpx"});
  const MediaFile media = RoundTrip(Profile("matroska", MultiStream(streams)), clip, {.passes = 2});
  ASSERT_EQ(media.streams.size(), 5U);
  for (const Stream& video : media.streams) EXPECT_TRUE(ShowsClip(video, clip)) << video.codec;
}

TEST_F(Passes, TheFirstOfTwoWritesNothingAndClosingAfterItSaysSo) {
  const ScratchSpace scratch;
  for (const bool ended : {true, false}) {
    MemoryStream output;
    Exporter exporter(Profile("mp4", Video({"h264"}) + Audio({"aac"})));
    ASSERT_TRUE(exporter.Open(&output));
    IEncodingMuxer& muxer = *exporter->DoEncode();
    ASSERT_TRUE(Succeeded(muxer.SetEncodingPass(2) && muxer.BeginWriting()));
    ASSERT_TRUE(exporter.WriteClip(muxer, {}));
    ASSERT_TRUE(Succeeded(!ended || muxer.EndWriting()));
    EXPECT_THAT(scratch.List(), testing::Not(testing::IsEmpty()));

    ResetError();
    exporter->Close();
    EXPECT_THAT(LastError(), IsError(errWrongState, "The export ended before its last pass was written"));
    EXPECT_THAT(output.bytes, testing::IsEmpty());
    EXPECT_THAT(scratch.List(), testing::IsEmpty());
  }
}

// Refused before FFmpeg opens the encoder: its Theora encoder, in refusing, leaves itself behind in memory.
TEST_F(Passes, ASecondPassNeedsAFirstThatSawPictures) {
  for (const char* codec : {"h264", "mpeg4", "theora", "libvpx", "huffyuv"}) {
    SCOPED_TRACE(codec);
    MemoryStream output;
    EXPECT_REFUSED(Exporter(Profile("matroska", Video({codec}))).Encode(&output, {.pictures = 0}, {.passes = 2}),
                   errUnexpected, testing::StartsWith("Can't open codec for encoding"));
  }
}

// The others have nothing to miss, and the second pass is written as a single one would be.
TEST_F(Passes, ASecondPassAfterAnEmptyFirstIsWrittenByEncodersThatReadNoStatistics) {
  const Clip clip;
  for (const char* codec : {"rawvideo", "utvideo"}) {
    SCOPED_TRACE(codec);
    Exporter exporter(Profile("avi", Video({codec})));
    ASSERT_TRUE(exporter.Open(file));
    IEncodingMuxer& muxer = *exporter->DoEncode();
    ASSERT_TRUE(Succeeded(muxer.SetEncodingPass(2) && muxer.BeginWriting() && muxer.EndWriting()));
    ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
    ASSERT_TRUE(exporter.WriteClip(muxer, clip));
    ASSERT_TRUE(Succeeded(muxer.EndWriting()));
    ASSERT_TRUE(exporter.Close());
    EXPECT_TRUE(ShowsClip(ReadMedia(file).Video(), clip));
  }
}

// FFmpeg's own MPEG family gives up on a rate that no quantiser meets when it opens for the second pass, and its way
// out of that must not take the host with it.
TEST_F(Passes, ARateThatNoQuantiserMeetsIsRefused) {
  for (const char* codec : {"mpeg4", "mpeg2video", "h263p", "flv", "mjpeg"}) {
    SCOPED_TRACE(codec);
    MemoryStream output;
    EXPECT_REFUSED(Exporter(Profile("matroska", Video({.codec = codec, .kbitRate = 10})))
                       .Encode(&output, {.grain = 10}, {.passes = 2}),
                   errUnexpected, testing::StartsWith("Can't open codec for encoding"));
  }
  // FFmpeg holds back at most 16 B-frames, however many are asked for, and so does the reckoning before it.
  const std::string greedy = Profile("avi", Video({.codec = "mpeg4", .kbitRate = 10}) + Ext("bframes='1000000000'"));
  MemoryStream output;
  EXPECT_REFUSED(Exporter(greedy).Encode(&output, {.grain = 10}, {.passes = 2}), errUnexpected,
                 testing::StartsWith("Can't open codec for encoding"));
}

// After a flush the encoder takes no picture, so the first pass saw none that the statistics tell of.
TEST_F(Passes, ASecondPassAfterAFirstWhosePicturesWereRefusedIsRefused) {
  Exporter exporter(Profile("avi", Video({"mpeg4"}) + Ext("bframes='2'")));
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.SetEncodingPass(2) && muxer.BeginWriting() && muxer.WriteVideoFrame(0, nullptr)));
  EXPECT_REFUSED(exporter.WriteClip(muxer, {.pictures = 5}), errUnexpected, "Error when encoding is in process");
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  EXPECT_REFUSED(muxer.BeginWriting(), errUnexpected, testing::StartsWith("Can't open codec for encoding"));
}

// Every encoder that a profile can name, FFmpeg's and the module's own, of each kind.
std::vector<std::string> EncoderNames(MediaType kind) {
  static const std::map<MediaType, std::vector<std::string>> own = {
      {MediaType::Video, {"cuda_h264", "vfw", "vp6", "vp6f", "vp6a", "wmf_vc1", "wmf_wmv3", "ati_h264"}},
      {MediaType::Subtitle, {"dvdsub_ex", "text"}}};
  static const std::map<MediaType, AVMediaType> types = {{MediaType::Video, AVMEDIA_TYPE_VIDEO},
                                                         {MediaType::Audio, AVMEDIA_TYPE_AUDIO},
                                                         {MediaType::Subtitle, AVMEDIA_TYPE_SUBTITLE}};
  std::vector<std::string> names = own.contains(kind) ? own.at(kind) : std::vector<std::string>();
  // Without a device, FFmpeg's QSV MJPEG encoder leaks what it had allocated as it refuses to open.
  constexpr std::string_view kLeaksWithoutItsDevice = "mjpeg_qsv";
  void* at = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&at)) {
    if (av_codec_is_encoder(codec) && codec->type == types.at(kind) && codec->name != kLeaksWithoutItsDevice) {
      names.emplace_back(codec->name);
    }
  }
  return names;
}

std::string StreamOf(MediaType kind, const std::string& codec) {
  switch (kind) {
    case MediaType::Video: return VideoParam({.codec = codec, .width = 176, .height = 144});
    case MediaType::Audio: return AudioParam({.codec = codec});
    default: return "<SubtitleParam SubtitleCodecName='" + codec + "' Language='English'/>";
  }
}

// A few pictures, blocks or events.
testing::AssertionResult WriteAFew(Exporter& exporter, IMultiMuxer2& muxer, MediaType kind) {
  if (kind != MediaType::Subtitle) return exporter.WriteClip(muxer, {.pictures = 5, .width = 176, .height = 144});
  const std::vector<uint8_t> indices(64 * 16, 1);
  std::vector<uint32_t> palette(256, 0xFFEB8080);
  palette[0] = 0;
  for (const int32_t time : {0, 400, 800}) {
    Host::SubtitleEvent event;
    event.timeMs = time;
    event.durationMs = 300;
    event.AddBitmap(100, 450, 64, 16, indices.data(), palette.data(), 4);
    if (!muxer.WriteFrame(0, false, MediaType::Subtitle, &event)) return Succeeded(false);
  }
  return testing::AssertionSuccess();
}

class SecondPassSweep : public ExportTest, public testing::WithParamInterface<MediaType> {};

// A second pass reads what the first gathered while its encoder opens, and FFmpeg's encoders differ in what they keep
// and how: none of them may take the host with it.
TEST_P(SecondPassSweep, EveryEncoderOpensOrIsRefused) {
  // A few that must get that far, so that the sweep is known to reach the second opening.
  static const std::map<MediaType, std::vector<std::string>> kOpened = {
      {MediaType::Video, {"mpeg4", "libx264", "rawvideo"}},
      {MediaType::Audio, {"aac", "ac3", "flac"}},
      {MediaType::Subtitle, {"dvbsub", "dvdsub"}}};
  const ScratchSpace scratch;
  std::vector<std::string> opened;
  for (const std::string& codec : EncoderNames(GetParam())) {
    SCOPED_TRACE(codec);
    Exporter exporter(Profile("nut", MultiStream(StreamOf(GetParam(), codec))));
    // The module's own codecs that drive a library absent here are not registered.
    if (!exporter.Open(file)) {
      EXPECT_THAT(LastError(), IsError(errBadParam, "Unknown codec"));
      continue;
    }
    IMultiMuxer2& muxer = *exporter->DoMultiEncode();
    ASSERT_TRUE(Succeeded(muxer.SetEncodingPass(2)));
    for (int pass = 1; pass <= 2; ++pass) {
      SCOPED_TRACE(pass);
      ResetError();
      if (!muxer.BeginWriting()) {
        // The header comes after every encoder has opened, and NUT has no tag for some codecs.
        EXPECT_THAT(LastError(),
                    IsError(errUnexpected, testing::AnyOf(testing::StartsWith("Can't open codec for encoding"),
                                                          pass == 2 ? "Can't write the header" : "")));
        break;
      }
      if (pass == 2) opened.push_back(codec);
      // Some encoders take no such pictures, or sound: they say so, and the sweep goes on.
      if (WriteAFew(exporter, muxer, GetParam())) muxer.EndWriting();
    }
    exporter->Close();
  }
  EXPECT_THAT(opened, testing::IsSupersetOf(kOpened.at(GetParam())));
}

std::string KindName(const testing::TestParamInfo<MediaType>& kind) {
  return kind.param == MediaType::Video ? "Video" : kind.param == MediaType::Audio ? "Audio" : "Subtitle";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SecondPassSweep,
                         testing::Values(MediaType::Video, MediaType::Audio, MediaType::Subtitle), KindName);

TEST_F(Passes, ASecondPassTakesNoMorePicturesThanTheFirst) {
  Exporter exporter(Profile("mp4", Video({"h264"})));
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.SetEncodingPass(2) && muxer.BeginWriting()));
  ASSERT_TRUE(exporter.WriteClip(muxer, {.pictures = 5}));
  ASSERT_TRUE(Succeeded(muxer.EndWriting() && muxer.BeginWriting()));
  EXPECT_REFUSED(exporter.WriteClip(muxer, {.pictures = 20}), errUnexpected, "Error when encoding is in process");
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  ASSERT_TRUE(exporter.Close());
  EXPECT_TRUE(ShowsClip(ReadMedia(file).Video(), {.pictures = 5}));
}

TEST_F(Passes, ASecondExportEqualsTheFirstWhateverCameBetween) {
  const std::string profile = Profile("mp4", Video({"h264"}) + Audio({"aac", 44100}));
  for (const uint32_t passes : {1, 2}) {
    Exporter exporter(profile);
    ASSERT_TRUE(exporter.Encode(file, {}, {passes}));
    const Bytes first = ReadFile(file);

    exporter.SetProfile(Profile("mov", MultiStream(AudioParam({.more = "Language='French'"}) + VideoParam({"h264"})),
                                "For the Apple TV"));
    ASSERT_TRUE(exporter.Encode(file, {.pictures = 7, .grain = 9}, {.passes = 2}));

    exporter.SetProfile(profile);
    MemoryStream second;
    ASSERT_TRUE(exporter.Encode(&second, {}, {passes}));
    EXPECT_TRUE(second.bytes == first) << passes << " passes";
    EXPECT_FALSE(second.released);
  }
}

TEST_F(Passes, EveryCodecCopesWithMoreEncoderCores) {
  // MPEG-4 cuts a picture into a slice per thread, and H.263 and FLV cannot.
  const Clip clip{.width = 176, .height = 144};
  for (const char* codec : {"h264", "mpeg4", "mpeg2video", "h263", "h263p", "flv", "mjpeg", "ffv1", "huffyuv"}) {
    const MediaFile media = RoundTrip(Profile("matroska", Video({codec, 176, 144})), clip, {.threads = 12});
    EXPECT_TRUE(ShowsClip(media.Video(), clip)) << codec;
  }
}

using Statistics = std::pair<int64_t, int32_t>;  // bytes and milliseconds

Statistics StatisticsOf(IEncodingMuxer& muxer, uint32_t stream) {
  Statistics statistics{-1, -1};
  EXPECT_TRUE(Succeeded(muxer.GetStreamStatistics(stream, &statistics.first, &statistics.second)));
  return statistics;
}

TEST_F(Passes, StatisticsCountEachPassOnItsOwn) {
  const Clip clip{.blockSize = 4800};
  Exporter exporter(Profile("mov", Video() + Audio({"ac3"}) + Ext("bframes='2'")));
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.SetEncodingPass(2) && muxer.BeginWriting()));
  ASSERT_TRUE(exporter.WriteClip(muxer, clip));
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  EXPECT_THAT(StatisticsOf(muxer, 0), testing::Pair(testing::Gt(0), 960));
  EXPECT_EQ(StatisticsOf(muxer, 1), Statistics(0, 0));

  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  EXPECT_EQ(StatisticsOf(muxer, 0), Statistics(0, 0));
  ASSERT_TRUE(exporter.WriteClip(muxer, clip));
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  const Statistics video = StatisticsOf(muxer, 0);
  const Statistics audio = StatisticsOf(muxer, 1);
  EXPECT_TRUE(muxer.GetStreamStatistics(1, nullptr, nullptr));
  ASSERT_TRUE(exporter.Close());

  const MediaFile media = ReadMedia(file, Depth::Packets);
  EXPECT_EQ(video, Statistics(media.Video().PayloadBytes(), 960));
  EXPECT_EQ(audio, Statistics(media.Audio().PayloadBytes(), 900));
}

TEST_F(Passes, HostTimesFeedTheStatisticsAndNotTheFile) {
  const Clip clip{.pictures = 4};
  Exporter exporter(Profile("mp4", Video({"h264"})));
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  const int32_t times[] = {kNoTimeMs, 5000, 6500, kNoTimeMs};
  const int32_t elapsed[] = {0, 0, 1500, 1500};
  for (int i = 0; i < clip.pictures; ++i) {
    Picture picture = clip.PictureAt(i);
    picture->timeMs = times[i];
    ASSERT_TRUE(Succeeded(muxer.WriteVideoFrame(0, picture.Get())));
    EXPECT_EQ(StatisticsOf(muxer, 0).second, elapsed[i]) << i;
  }
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  ASSERT_TRUE(exporter.Close());

  const MediaFile media = ReadMedia(file);
  EXPECT_TRUE(ShowsClip(media.Video(), clip));
  EXPECT_EQ(media.Video().pictures.at(0).time, 0);
}

}  // namespace
}  // namespace Testing
