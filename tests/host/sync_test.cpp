// The exporter counts pictures and samples from 0, so keeping them together is the host's work.
#include <cmath>

#include "inputs.h"
#include "support/likeness.h"

namespace Testing {
namespace {

using SyncTest = CommandTest;

// A program stream stamps only some of its pictures. A player counts on from those.
MediaFile Play(const std::string& name, double frameRate = 25) {
  // Works on its own copy of what ReadMedia returns and goes through the streams in turn, looking
  // at nothing but their pictures, so the times of the sound stay as they were read.
  MediaFile file = ReadMedia(name);
  for (Stream& stream : file.streams) {
    // Starts at 1 because a filled time builds on the one before it, which fills a run of
    // unstamped pictures in one pass: after a stamp of 0.20 at 25 a second, the next two get 0.24
    // and 0.28. If the first picture has no stamp, it stays NaN, and so do those after it up to
    // the first real stamp.
    for (size_t i = 1; i < stream.pictures.size(); ++i) {
      if (std::isnan(stream.pictures[i].time)) stream.pictures[i].time = stream.pictures[i - 1].time + 1 / frameRate;
    }
  }
  return file;
}

// The arguments are put into the tags as they stand, so they must be whole attributes. That lets
// kCopied serve for the picture as well as for the sound.
std::string MatroskaProfile(const std::string& video, const std::string& audio) {
  return R"(<Profile format="lib_matroska"><Ext MultiStream="1"><StreamParams><VideoParam )" + video +
         "/><AudioParam " + audio + "/></StreamParams></Ext></Profile>";
}

constexpr const char* kCopied = R"(Remux="1")";
constexpr const char* kEncodedVideo = R"(VideoCodecName="mpeg4" FrameRate="25" VideoBitrate="500")";
constexpr const char* kEncodedAudio = R"(AudioCodecName="flac")";

TEST_F(SyncTest, HoldsThroughLateStartsAndGapsWhicheverStreamIsCopied) {
  // The sound of the first input starts at 0.313 s, which is no multiple of the 40 ms of a
  // picture. In the second, both streams start late, by different amounts. In the third, the gaps
  // overlap without matching: pictures lack from 0.2 to 0.5 s, sound from 0.3 to 0.8 s.
  const std::pair<std::string, std::string> inputs[] = {
      {"late-sound.mkv", "-af atrim=start=0.313 -c:a pcm_s16le"},
      {"late-picture.mkv", "-vf trim=start=0.4 -af atrim=start=0.1 -c:a pcm_s16le"},
      {"gaps.mkv", "-vf select='not(between(t,0.2,0.5))' -af aselect='not(between(t,0.3,0.8))' -c:a pcm_s16le"},
      {"primed.ts", "-c:v libx264 -c:a aac"},
  };
  // Copying both streams at once is left to the test of the jumping clock below.
  const std::pair<const char*, const char*> mixes[] = {
      {kEncodedVideo, kEncodedAudio}, {kCopied, kEncodedAudio}, {kEncodedVideo, kCopied}};

  for (const auto& [name, options] : inputs) {
    // Without passthrough, ffmpeg could repeat pictures to fill the gaps that the filters cut, and
    // the exporter would get an input with none.
    const std::string input = MakeFilm(name, "-fps_mode passthrough " + options);
    for (const auto& [video, audio] : mixes) {
      SCOPED_TRACE(name + " " + video + " " + audio);
      ASSERT_TRUE(Exports(WriteProfile(MatroskaProfile(video, audio)), folder_ / "out.mkv", input));
      // A player keeps the gaps of copied sound open, and so must the reading here.
      const MediaFile file = ReadMedia(
          Ffmpeg("-i " + folder_ / "out.mkv" + " -c:v copy -af aresample=async=1 -c:a pcm_s16le", "played.mkv"));
      // One picture lasts 40 ms here, so a single picture too many or too few ahead of the flash
      // goes far beyond the 2 ms allowed.
      EXPECT_NEAR(BeepAfterFlashMs(file.Video(), file.Audio()), 0, 2);
    }
  }
}

TEST_F(SyncTest, AnAudioEncodersRunUpAddsNoPicture) {
  const std::string input = MakeFilm("in.mkv", "-c:a aac");
  ASSERT_TRUE(Exports(WriteProfile(MatroskaProfile(kEncodedVideo, kEncodedAudio)), folder_ / "out.mkv", input));
  // AAC encoders put priming samples ahead of the real sound. If the export began with them, a
  // picture would be needed to cover that time, and the count would exceed the film's 50.
  EXPECT_EQ(ReadMedia(folder_ / "out.mkv").Video().pictures.size(), 50U);
}

TEST_F(SyncTest, FitsTheInputToTheFrameRateThatAPresetChose) {
  // A DVD has 25 or 29.97 pictures a second, whatever the profile says.
  const std::string profile = WriteProfile(R"(<Profile format="dvd">
    <Video codec="mpeg2video" frameRate="50" bitrate="1000"/><Audio codec="ac3" bitrate="192000"/></Profile>)");
  // One rate lies below the 29.97 of the output and one above it, so pictures have to be repeated
  // in the first run and dropped in the second. Two seconds make 59.94 pictures, hence 60; the 50
  // a second of the profile would make 100.
  for (const int frameRate : {10, 60}) {
    SCOPED_TRACE(frameRate);
    ASSERT_TRUE(Exports(profile, folder_ / "out.vob", MakeFilm("in.mp4", "", frameRate)));
    const MediaFile file = Play(folder_ / "out.vob", 29.97);
    EXPECT_EQ(file.Video().pictures.size(), 60U);
    // A flash can only be shown when an output picture starts, so it may move by half a picture's
    // duration, about 16.7 ms.
    EXPECT_NEAR(BeepAfterFlashMs(file.Video(), file.Audio()), 0, 1000 / 29.97 / 2);
  }
}

TEST_F(SyncTest, LosesNothingWhereTheInputsClockJumps) {
  const std::string codecs = "-c:v mpeg2video -c:a mp2 ";
  const Bytes first = ReadFile(MakeFilm("first.vob", codecs + "-vf lutyuv=y=16 -af volume=0 -output_ts_offset 100"));
  // The first film runs from 100 s to about 102 s. The second then starts at 0, a jump back, or at
  // 500, a jump ahead of nearly 400 s.
  for (const std::string offset : {"0", "500"}) {
    Bytes joined = ReadFile(MakeFilm("second.vob", codecs + "-output_ts_offset " + offset));
    // A program stream can be joined by putting the bytes one after the other, which leaves the
    // clocks of both parts as they were.
    joined.insert(joined.begin(), first.begin(), first.end());
    WriteFile(folder_ / "joined.vob", joined);

    for (const auto& [video, audio] : {std::pair(kEncodedVideo, kEncodedAudio), std::pair(kCopied, kCopied)}) {
      SCOPED_TRACE(offset + " " + video);
      ASSERT_TRUE(Exports(WriteProfile(MatroskaProfile(video, audio)), folder_ / "out.mkv", folder_ / "joined.vob"));
      const MediaFile file = ReadMedia(folder_ / "out.mkv");
      // Two films of 50 pictures give at least 100; more are allowed, since the seam may be
      // filled. The duration tells whether the jump was closed: it must stay near the 4 s of both
      // films and not grow by the distance between the clocks.
      EXPECT_GE(file.Video().pictures.size(), 100U);
      EXPECT_NEAR(file.duration, 4.1, 0.1);
    }
  }
}

struct CopyCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits,
  // as GoogleTest demands.
  std::string name;
  std::string options;
  std::vector<std::string> formats;
};

class CopyTest : public CommandTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, KeepsEveryPictureAtItsTimeAndInSync) {
  // The name has no extension, so the -f among the options decides the container.
  const std::string input = MakeFilm("in", GetParam().options);
  const MediaFile source = Play(input);
  ASSERT_EQ(source.Video().pictures.size(), 50U);
  // AVI can't tell how late its pictures are shown, so its own sync is the measure.
  const double lagMs = source.format == "avi" ? BeepAfterFlashMs(source.Video(), source.Audio()) : 0;

  for (const std::string& format : GetParam().formats) {
    SCOPED_TRACE(format);
    const std::string profile = R"(<Profile format=")" + format + R"("><Video/><Audio/><Ext remux="1"/></Profile>)";
    ASSERT_TRUE(Exports(WriteProfile(profile), folder_ / "out", input));

    const MediaFile copy = Play(folder_ / "out");
    const std::vector<DecodedPicture>& pictures = copy.Video().pictures;
    ASSERT_EQ(pictures.size(), 50U);
    for (size_t i = 0; i < pictures.size(); ++i) {
      // The cast compares the image alone and leaves out the time, which the next check takes.
      // Copied packets must decode to exactly the same pixels, so no tolerance is needed.
      ASSERT_TRUE(static_cast<const Image&>(pictures[i]) == source.Video().pictures[i]) << "picture " << i;
      // Times count from the first picture, so a shift of the whole stream passes here and is left
      // to the sync check below. The 1.5 ms leave room for containers that round times to a
      // millisecond.
      ASSERT_NEAR(pictures[i].time - pictures[0].time, i / 25.0, 0.0015) << "picture " << i;
    }
    EXPECT_EQ(copy.Audio().packets.size(), source.Audio().packets.size());
    EXPECT_NEAR(BeepAfterFlashMs(copy.Video(), copy.Audio()), lagMs, 2);
  }
}

const std::vector<std::string> kFormats = {"mp4", "mov", "mpegts", "lib_matroska", "vob"};
// Drops the last format, so "vob" must stay at the end of kFormats. It must also stay below
// kFormats, since globals in one file are initialized in order.
const std::vector<std::string> kFormatsForAac(kFormats.begin(), kFormats.end() - 1);
// Fixed runs of three B pictures make the decoding order differ from the order shown, and with a
// key picture at least every 20, the 50 pictures hold several groups.
const std::string kH264 = "-c:v libx264 -bf 3 -x264-params b-adapt=0:keyint=20 ";

INSTANTIATE_TEST_SUITE_P(
    Sources, CopyTest,
    testing::Values(CopyCase{"Mp4WithEditList", kH264 + "-c:a aac -f mp4", kFormatsForAac},
                    CopyCase{"TransportStreamWithAdts", kH264 + "-c:a aac -f mpegts", kFormatsForAac},
                    CopyCase{"MatroskaWithoutDts", kH264 + "-c:a mp3 -f matroska", kFormats},
                    CopyCase{"AviH264WithoutPts", kH264 + "-c:a mp3 -f avi", kFormats},
                    CopyCase{"ProgramStreamH264", kH264 + "-c:a mp3 -f vob", kFormats},
                    CopyCase{"ProgramStreamMpeg2", "-c:v mpeg2video -bf 2 -c:a mp3 -f vob", kFormats},
                    CopyCase{"UncompressedAvi",
                             "-c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le -f avi",
                             {"avi", "nut", "lib_matroska"}}),
    [](const auto& each) { return each.param.name; });

}  // namespace
}  // namespace Testing
