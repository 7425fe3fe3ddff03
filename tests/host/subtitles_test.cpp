/*
 * Exports films with Blu-ray, DVD and DVB subtitles and checks what comes out. MakeInputs derives
 * the other kinds from one Blu-ray film, Profile or Example selects the output, and the result is
 * read back with ReadMedia. Bitmap results go through Shown, which settles when each cue ends, and
 * InkInLine, which measures what is drawn where; SRT results are compared as text.
 */
#include <gmock/gmock.h>

#include "inputs.h"
#include "support/read_back.h"

namespace Testing {
namespace {

using testing::HasSubstr;

class SubtitlesTest : public CommandTest {
 protected:
  // The subtitles argument is pasted in as raw attributes of SubtitleParam, so it has to bring its
  // own quotes.
  std::string Profile(const std::string& format, const std::string& subtitles) const {
    return WriteProfile(R"(<Profile format=")" + format + R"("><Ext MultiStream="1"><StreamParams>
      <VideoParam Remux="1"/><SubtitleParam )" +
                        subtitles + "/></StreamParams></Ext></Profile>");
  }

  // The same film with each kind of bitmap subtitles.
  std::vector<std::string> MakeInputs() const {
    const std::string bluRay = MakeSubtitledFilm();
    // Sound is left out of the converted films. With -fix_sub_duration a cue ends where the next
    // event starts, which matters because the Blu-ray source only marks an end by a further
    // display set.
    const std::string convert = "-fix_sub_duration -i " + bluRay + " -map v -map s -c:v copy -c:s ";
    return {bluRay, Ffmpeg(convert + "dvdsub", "dvd.mkv"), Ffmpeg(convert + "dvbsub", "dvb.ts")};
  }

  // How many bright, opaque pixels lie within a line's rectangle.
  static int InkInLine(const DecodedSubtitle& subtitle, int line) {
    int ink = 0;
    for (const DecodedSubtitle::Bitmap& bitmap : subtitle.bitmaps) {
      for (int i = 0; i < std::ssize(bitmap.pixels); ++i) {
        const int x = bitmap.x + i % bitmap.width - kLineLeft;
        const int y = bitmap.y + i / bitmap.width - kLineTops[line];
        const bool inside = x >= 0 && x < kLineWidth && y >= 0 && y < kLineHeight;
        // All four bytes of the pixel must be at least 0xC0 (192), so dim or half-transparent
        // edges do not count.
        ink += inside && (bitmap.pixels[i] & 0xC0C0C0C0) == 0xC0C0C0C0;
      }
    }
    return ink;
  }

  // Each event, even an empty one, ends the one before.
  static std::vector<DecodedSubtitle> Shown(const MediaFile& file) {
    std::vector<DecodedSubtitle> shown = file.Subtitles().subtitles;
    // Ends are cut before the empty events are erased, because the empty one at 1.6 s is what ends
    // "See you". Erasing first would lose that time. The last event keeps the end it was read
    // with.
    for (size_t i = 1; i < shown.size(); ++i) shown[i - 1].end = std::min(shown[i - 1].end, shown[i].start);
    std::erase_if(shown, [](const DecodedSubtitle& subtitle) { return subtitle.bitmaps.empty(); });
    return shown;
  }
};

TEST_F(SubtitlesTest, EveryKindKeepsItsLinesPlaceAndTimesAsDvdAndDvb) {
  const std::vector<std::string> inputs = MakeInputs();
  const std::vector<DecodedSubtitle> drawn = Shown(ReadMedia(inputs[0]));
  // Guards the comparisons below: if nothing were drawn, equal counts of zero would pass.
  ASSERT_GT(InkInLine(drawn.at(0), 0), 500);

  for (const std::string& input : inputs) {
    for (const auto& [format, codec] : {std::pair("lib_matroska", "dvdsub"), std::pair("mpegts", "dvbsub")}) {
      SCOPED_TRACE(input + " to " + codec);
      ASSERT_TRUE(Exports(Profile(format, "SubtitleCodecName='" + std::string(codec) + "'"), folder_ / "out", input));
      const MediaFile file = ReadMedia(folder_ / "out");
      const std::vector<DecodedSubtitle> shown = Shown(file);
      ASSERT_EQ(shown.size(), 2U);
      for (const int cue : {0, 1}) {
        // Measured from the first picture, so a container whose clock does not start at zero
        // passes as well.
        EXPECT_NEAR(shown[cue].start - file.Video().pictures[0].time, cue == 0 ? 0.4 : 1.0, 0.002);
        EXPECT_NEAR(shown[cue].end - shown[cue].start, 0.6, 0.012);
        for (const int line : {0, 1}) EXPECT_EQ(InkInLine(shown[cue], line), InkInLine(drawn[cue], line));
      }
    }
  }
}

// The second pass opens each encoder again, the DVB subtitle encoder among them.
TEST_F(SubtitlesTest, TwoPassesOfTheDvbExampleKeepPicturesAndLines) {
  const std::string bluRay = MakeSubtitledFilm();
  // Unlike MakeInputs, this maps every stream, so both sound tracks stay in the DVD variant.
  const std::string dvd = Ffmpeg("-fix_sub_duration -i " + bluRay + " -map 0 -c copy -c:s dvdsub", "dvd.mkv");
  for (const std::string& input : {bluRay, dvd}) {
    SCOPED_TRACE(input);
    const CommandResult result =
        Export({Example("dvb-subtitles"), folder_ / "out.ts", "--input", input, "--passes", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const MediaFile file = ReadMedia(folder_ / "out.ts");
    // Two seconds at 25 pictures a second.
    EXPECT_EQ(file.Video().pictures.size(), 50U);
    EXPECT_EQ(Shown(file).size(), 2U);
  }
}

TEST_F(SubtitlesTest, EveryKindIsReadIntoSrt) {
  for (const std::string& input : MakeInputs()) {
    SCOPED_TRACE(input);
    ASSERT_TRUE(Exports(Example("srt"), folder_ / "film.srt", input));
    const MediaFile file = ReadMedia(folder_ / "film_1_English.srt");
    // Taken directly and not through Shown, which would erase cues that have no bitmaps.
    const std::vector<DecodedSubtitle>& cues = file.Subtitles().subtitles;
    ASSERT_EQ(cues.size(), 2U);
    // Two bitmap lines shown together become one cue, with \N as the line break.
    EXPECT_EQ(cues[0].text, "Hello there\\NGood morning");
    EXPECT_EQ(cues[1].text, "See you");
    EXPECT_NEAR(cues[0].start, 0.4, 0.0015);
    EXPECT_NEAR(cues[0].end, 1.0, 0.0015);
    EXPECT_NEAR(cues[1].end, 1.6, 0.0015);
  }
}

TEST_F(SubtitlesTest, AreFoundLateInAProgramStreamAndAnOddCanvasIsPointedOut) {
  // Too far from either end of the file for the demuxer to come across them when it opens it.
  const std::string input = Ffmpeg("-f lavfi -i testsrc2=s=192x144:d=20 -fix_sub_duration -itsoffset 9 -i " +
                                       MakeSubtitledFilm() + " -map 0:v -map 1:s -q:v 1 -c:s dvdsub -f dvd",
                                   "late.vob");
  // Export is called directly because Exports would reject the message expected on standard error.
  const CommandResult result =
      Export({Profile("lib_matroska", "SubtitleCodecName='dvdsub'"), folder_ / "out.mkv", "--input", input});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const MediaFile file = ReadMedia(folder_ / "out.mkv");
  EXPECT_EQ(file.Video().pictures.size(), 500U);
  ASSERT_EQ(Shown(file).size(), 2U);
  // The cue at 0.4 s is moved by the 9 s of -itsoffset.
  EXPECT_NEAR(Shown(file)[0].start - file.Video().pictures[0].time, 9.4, 0.002);
  // A program stream does not say what its subtitles are drawn for, so it is the picture.
  EXPECT_THAT(result.err, HasSubstr("drawn for 192x144 but subpicture.bits says 720x576"));
}

TEST_F(SubtitlesTest, ALanguageThatCannotBeRecognisedFailsTheExport) {
  const std::string profile = WriteProfile(R"(<Profile format="srt"><Ext MultiStream="1"><StreamParams>
    <SubtitleParam SubtitleCodecName="text" Language="Tibetan"/></StreamParams></Ext></Profile>)");
  // The film itself is valid, so the language in the profile is what has to cause the failure.
  const CommandResult result = Export({profile, folder_ / "film.srt", "--input", MakeSubtitledFilm()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("10021004: not support language: tib"));
}

}  // namespace
}  // namespace Testing
