// Subtitles through the loaded module, read back as a player would.
#include "support/export.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "lumtide/rendered_text.h"

namespace {

using namespace Rendered;
using namespace Testing;
using Quenta::MediaType;
using testing::ElementsAre;
using testing::HasSubstr;

// Serves as both input and expectation: a test sends it with Event and later compares the decoded
// file with the same fields.
struct Cue {
  int32_t startMs = 0;
  uint32_t durationMs = 0;
  Bitmap bitmap;
  int x = 100;
  int y = 450;

  // Hands over pointers into this cue's own vectors, so keep the cue alive and its bitmap
  // unchanged until the event has been written.
  Host::SubtitleEvent Event() const {
    Host::SubtitleEvent event;
    event.timeMs = startMs;
    event.durationMs = durationMs;
    event.AddBitmap(x, y, bitmap.width, bitmap.height, bitmap.indices.data(), bitmap.palette.data());
    return event;
  }
};

// The arguments are pasted into the XML unescaped, so a quote or an ampersand in them would break
// the profile.
std::string SubtitleParam(const std::string& codec, const std::string& language = "English") {
  return "<SubtitleParam SubtitleCodecName='" + codec + "' Language='" + language + "'/>";
}

// The order of the entries in streams gives the stream numbers that WriteFrame takes, counted from
// 0.
std::string Profile(const std::string& format, const std::string& streams) {
  return "<Profile name='Subtitles' format='" + format + "'><Ext MultiStream='1'><StreamParams>" + streams +
         "</StreamParams></Ext></Profile>";
}

// Bitmap subtitles over two seconds of video.
class BitmapExport : public testing::Test {
 protected:
  BitmapExport() {
    // An odd height, with a last row unlike any other.
    Bitmap& bitmap = cues_[1].bitmap;
    // Adds one row to an even height and two to an odd one, so 60 becomes 61 and 61 becomes 63.
    // The result is odd, and there is at least one new row to fill.
    bitmap.height += 1 + bitmap.height % 2;
    bitmap.indices.resize(bitmap.width * bitmap.height, 1);
    // Rows lie top down without padding, so the last width entries are the bottom row. A row lost
    // or doubled at the end then shows up as wrong pixels.
    std::fill(bitmap.indices.end() - bitmap.width, bitmap.indices.end(), 3);
  }

  // Puts the video before the subtitles, which makes them streams 0 and 1, as WritePass expects.
  // The checks are EXPECT because an ASSERT needs a function that returns void. A fatal failure in
  // WritePass ends only that pass; Export still closes the file and reads it.
  MediaFile Export(const std::string& format, const std::string& codec, int width, int height, uint32_t passes = 1) {
    const std::string video = "<VideoParam VideoCodecName='mpeg2video' FrameRate='25' VideoBitrate='2000' Width='" +
                              std::to_string(width) + "' Height='" + std::to_string(height) + "'/>";
    Exporter exporter(Profile(format, video + SubtitleParam(codec)));
    EXPECT_TRUE(exporter.Open(folder_ / "film"));
    Quenta::IMultiMuxer2& muxer = *exporter->DoMultiEncode();
    EXPECT_TRUE(muxer.SetEncodingPass(passes));
    // The whole film is sent again for a second pass, subtitles included.
    for (uint32_t pass = 0; pass < passes; ++pass) WritePass(muxer);
    EXPECT_TRUE(exporter.Close());
    return ReadMedia(folder_ / "film");
  }

  void WritePass(Quenta::IMultiMuxer2& muxer) {
    ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
    for (const int32_t time : strays_) {
      Host::SubtitleEvent event = cues_[0].Event();
      event.timeMs = time;
      EXPECT_REFUSED(muxer.WriteFrame(1, false, MediaType::Subtitle, &event), errBadParam);
    }
    Picture picture(GreyImage(100, 64, 48));
    // Fifty pictures at 25 per second: 2000 / 40.
    for (int ms = 0; ms < 2000; ms += 40) {
      ASSERT_TRUE(Succeeded(muxer.WriteFrame(0, false, MediaType::Video, picture.Get())));
      // The start is compared with the picture's time exactly, so it has to be a multiple of 40
      // below 2000, or negative. A cue at 210 would never be sent, and the test would then miss it
      // in its count.
      for (const Cue& cue : cues_) {
        if (std::max(cue.startMs, 0) != ms) continue;  // one from before the start comes with the first picture
        Host::SubtitleEvent event = cue.Event();
        ASSERT_TRUE(Succeeded(muxer.WriteFrame(1, false, MediaType::Subtitle, &event)));
      }
    }
    ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  }

  const TempFolder folder_;
  std::vector<int32_t> strays_;  // times of events written before the first picture, which are refused
  std::vector<Cue> cues_ = {{200, 600, Render("Where were you\nlast night?"), 231, 440},
                            {1200, 500, Render("At home.", {.face = kSerif}), 40, 61}};
};

// What the palette index of a rendered cue looks like: nothing, or an opaque grey of this level, give or take.
using Look = std::vector<int>;
// Outside the grey levels 0 to 255, so it cannot be mistaken for black.
constexpr int kNothing = -1;

// Compares one decoded subtitle with its cue pixel by pixel. The look needs an entry for each
// palette index the bitmap uses, four for those from Render. A failure ends this function only, so
// a caller's loop goes on to the next cue.
void ExpectShown(const DecodedSubtitle& shown, const Cue& cue, const Look& look, int tolerance) {
  ASSERT_EQ(shown.bitmaps.size(), 1);
  const DecodedSubtitle::Bitmap& bitmap = shown.bitmaps[0];
  // Place and size come first: with equal widths and heights, pixel i of the one is index i of the
  // other in the loop below.
  ASSERT_EQ(std::tie(bitmap.x, bitmap.y, bitmap.width, bitmap.height),
            std::tie(cue.x, cue.y, cue.bitmap.width, cue.bitmap.height));
  for (size_t i = 0; i < bitmap.pixels.size(); ++i) {
    const int level = look[cue.bitmap.indices[i]];
    ASSERT_EQ(bitmap.pixels[i] >> 24, level == kNothing ? 0 : 255) << "pixel " << i;
    // The colour under a fully transparent pixel is invisible and may be anything.
    if (level == kNothing) continue;
    // The three colour channels, lowest byte first. All have to be near the same level, which is
    // what makes the pixel grey.
    for (const int shift : {0, 8, 16}) ASSERT_NEAR(bitmap.pixels[i] >> shift & 0xFF, level, tolerance) << "pixel " << i;
  }
}

// Checks looks and times of DVD subtitles. Starts are measured from the first picture, because a
// container may put its own zero elsewhere.
void ExpectDvdCues(const MediaFile& file, const std::vector<Cue>& cues, int colourTolerance) {
  const double origin = file.Video().pictures.at(0).time;
  const auto& shown = file.Subtitles().subtitles;
  ASSERT_EQ(shown.size(), cues.size());
  for (size_t i = 0; i < cues.size(); ++i) {
    // Indices 1 and 2 both come out black here, where the DVB test expects 2 to be a middle grey.
    ExpectShown(shown[i], cues[i], {kNothing, 0, 0, 255}, colourTolerance);
    EXPECT_NEAR(shown[i].start - origin, cues[i].startMs / 1000.0, 0.001);
    // A DVD subpicture stores its end in steps of 1024 ticks of 90 kHz, about 11.4 ms. A cue of
    // 600 ms is 52.7 steps and cannot come back exactly, so one step of difference is allowed.
    EXPECT_NEAR(shown[i].end - shown[i].start, cues[i].durationMs / 1000.0, 1024 / 90'000.0);
  }
}

TEST_F(BitmapExport, DvdSubtitlesInMatroskaAreLightWithADarkOutline) {
  const MediaFile file = Export("lib_matroska", "dvdsub", 720, 576);
  ExpectDvdCues(file, cues_, 0);
  // Matroska carries the palette in this header, which is why the colours above must match with no
  // tolerance. The header is compared byte for byte with a reference file, so a change of its text
  // fails here even if the pictures still decode alike.
  EXPECT_EQ(file.Subtitles().extraData, ReadFile(BinDir() / "subpicture.bits"));
}

TEST_F(BitmapExport, DvdSubtitlesInAProgramStream) {
  // A disc keeps the palette outside the stream, so the decoder has to guess the colours.
  ExpectDvdCues(Export("dvd", "dvdsub", 720, 576), cues_, 255);
}

TEST_F(BitmapExport, ADvdSubtitleMayCoverTheWholePicture) {
  // The usual place has to go too: at x = 231 a bitmap 720 wide would reach 951, beyond the
  // picture.
  cues_[0].x = cues_[0].y = 0;
  Bitmap& bitmap = cues_[0].bitmap;
  bitmap.width = 720;
  bitmap.height = 576;
  bitmap.indices.assign(720 * 576, 3);
  const Stream stream = Export("lib_matroska", "dvdsub", 720, 576).Subtitles();
  EXPECT_EQ(stream.subtitles.at(0).bitmaps.at(0).height, 576);
}

TEST_F(BitmapExport, DvdSubtitlesFollowTheScaledVideoInOnePassAndInTwo) {
  for (const uint32_t passes : {1, 2}) {
    SCOPED_TRACE(passes);
    const Stream stream = Export("lib_matroska", "dvdsub", 1280, 720, passes).Subtitles();
    EXPECT_THAT(std::string(stream.extraData.begin(), stream.extraData.end()), HasSubstr("\nsize: 1280x720\n"));
    // With two passes each cue has been sent twice, so this also shows that the first pass leaves
    // no subtitles in the file.
    ASSERT_EQ(stream.subtitles.size(), cues_.size());

    const Cue& cue = cues_[0];
    const DecodedSubtitle::Bitmap& shown = stream.subtitles[0].bitmaps.at(0);
    // Cues are placed on a picture of 720x576. The first one, at 231, 440, should land near 411,
    // 550.
    const double fx = 1280 / 720.0;
    const double fy = 720 / 576.0;
    EXPECT_NEAR(shown.x, cue.x * fx, 4);
    EXPECT_NEAR(shown.y, cue.y * fy, 4);
    // The right and bottom edges are checked as sums, so that rounding of the origin and of the
    // size cannot add up unnoticed.
    EXPECT_NEAR(shown.x + shown.width, (cue.x + cue.bitmap.width) * fx, 4);
    EXPECT_NEAR(shown.y + shown.height, (cue.y + cue.bitmap.height) * fy, 4);

    // The letters are where the source has them, but for their edges.
    size_t alike = 0;
    for (int i = 0; i < std::ssize(shown.pixels); ++i) {
      // Maps the centre of a shown pixel back to the source. If 112 source columns became 200,
      // column 10 gives 10.5 * 112 / 200 = 5.88, so source column 5. Starting from the centre
      // keeps the result below the source's width.
      const int x = static_cast<int>((i % shown.width + 0.5) * cue.bitmap.width / shown.width);
      const int y = static_cast<int>((i / shown.width + 0.5) * cue.bitmap.height / shown.height);
      // Counts a pixel when both sides are letter or both are not; outline, ground and
      // transparency are all the same here.
      alike += (shown.pixels[i] == 0xFFFFFFFF) == (cue.bitmap.indices[y * cue.bitmap.width + x] == 3);
    }
    EXPECT_GT(alike, shown.pixels.size() * 95 / 100);
  }
}

// A transport stream counts at 90 kHz, and Matroska in milliseconds.
TEST_F(BitmapExport, DvbSubtitlesAreShownAndThenCleared) {
  // Rows come in pairs here, so an odd last one is followed by a transparent one.
  std::vector<Cue> expected = cues_;
  // The fixture gives the second cue an odd height, so at least that one is padded. The added row
  // has index 0, which the look below treats as transparent.
  for (Cue& cue : expected) {
    cue.bitmap.height += cue.bitmap.height % 2;
    cue.bitmap.indices.resize(cue.bitmap.width * cue.bitmap.height, 0);
  }

  for (const char* format : {"mpegts", "matroska"}) {
    SCOPED_TRACE(format);
    const MediaFile file = Export(format, "dvbsub", 720, 576);
    const double origin = file.Video().pictures.at(0).time;
    const auto& events = file.Subtitles().subtitles;
    // Cue i is shown by event 2 * i and cleared by the one after it. This pairing relies on cues
    // that do not overlap: 200 to 800 ms, then 1200 to 1700.
    ASSERT_EQ(events.size(), 2 * cues_.size());
    for (size_t i = 0; i < cues_.size(); ++i) {
      const DecodedSubtitle& shown = events[2 * i];
      const DecodedSubtitle& cleared = events[2 * i + 1];
      // DVB palettes hold YCbCr, and the way there and back may shift a level slightly.
      ExpectShown(shown, expected[i], {kNothing, 0, 128, 255}, 2);
      EXPECT_THAT(cleared.bitmaps, testing::IsEmpty());
      EXPECT_NEAR(shown.start - origin, cues_[i].startMs / 1000.0, 0.001);
      // The clearing event marks the end, so the duration is the distance between two starts.
      EXPECT_NEAR(cleared.start - shown.start, cues_[i].durationMs / 1000.0, 0.001);
    }
  }
}

// Such an event would move the whole file by the distance to it, or be hours from its pictures.
TEST_F(BitmapExport, AnEventThatCannotBePlacedInTimeIsRefusedAndMovesNothing) {
  // The second start still fits in 32 bits, but with the 600 ms of the first cue its end would
  // pass INT32_MAX by 500.
  strays_ = {Quenta::kNoTimeMs, INT32_MAX - 100};
  // A DVB event is shown, and then cleared.
  for (const auto& [format, codec, eventsPerCue] : {std::tuple("lib_matroska", "dvdsub", 1), {"mpegts", "dvbsub", 2}}) {
    SCOPED_TRACE(format);
    const MediaFile file = Export(format, codec, 720, 576);
    // The film lasts two seconds, so a stray time that got into the file would show in its length.
    EXPECT_LT(file.duration, 3);
    const auto& events = file.Subtitles().subtitles;
    ASSERT_EQ(events.size(), eventsPerCue * cues_.size());
    for (size_t i = 0; i < cues_.size(); ++i) {
      EXPECT_NEAR(events[eventsPerCue * i].start - file.Video().pictures.at(0).time, cues_[i].startMs / 1000.0, 0.001);
    }
  }
}

// An event that begins before the first picture is kept, and the file moves with it as a whole.
TEST_F(BitmapExport, AnEventBeforeTheFirstPictureIsWrittenInStep) {
  // WritePass sends a negative start along with the picture at 0. The cue must then begin 0.3 s
  // before that picture, wherever the file puts its zero.
  cues_[0].startMs = -300;
  const MediaFile file = Export("lib_matroska", "dvdsub", 720, 576);
  const double origin = file.Video().pictures.at(0).time;
  const auto& shown = file.Subtitles().subtitles;
  ASSERT_EQ(shown.size(), cues_.size());
  for (size_t i = 0; i < cues_.size(); ++i) EXPECT_NEAR(shown[i].start - origin, cues_[i].startMs / 1000.0, 0.001);
}

// Alone, subtitles wait for nothing, and one that comes too late is refused on its own call.
TEST_F(BitmapExport, AnEventThatComesTooLateIsRefusedAndTheRestAreWritten) {
  // Without a video the subtitles are stream 0, not 1 as in Export.
  Exporter exporter(Profile("lib_matroska", SubtitleParam("dvdsub")));
  ASSERT_TRUE(exporter.Open(folder_ / "film"));
  Quenta::IMultiMuxer2& muxer = *exporter->DoMultiEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  // Only 900 goes back behind an event already accepted, and 3000 shows that the refusal does not
  // stop the stream.
  for (const int32_t time : {500, 2000, 900, 3000}) {
    Host::SubtitleEvent event = cues_[0].Event();
    event.timeMs = time;
    if (time == 900) {
      EXPECT_REFUSED(muxer.WriteFrame(0, false, MediaType::Subtitle, &event), errIO);
    } else {
      EXPECT_TRUE(Succeeded(muxer.WriteFrame(0, false, MediaType::Subtitle, &event))) << time;
    }
  }
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  ASSERT_TRUE(exporter.Close());

  const MediaFile file = ReadMedia(folder_ / "film");
  std::vector<double> starts;
  for (const DecodedSubtitle& shown : file.Subtitles().subtitles) starts.push_back(shown.start);
  // There is no picture to measure from, so these are the file's own times, and they are compared
  // exactly.
  EXPECT_THAT(starts, ElementsAre(0.5, 2, 3));
}

// Bitmap subtitles read into SRT files.
class SrtExport : public testing::Test {
 protected:
  // Its assertions leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE or
  // check muxer_, which stays null if Open fails.
  void Begin(const std::string& streams) {
    exporter_.emplace(Profile("srt", streams));
    ASSERT_TRUE(exporter_->Open(folder_ / "film.srt"));
    muxer_ = (*exporter_)->DoMultiEncode();
    ASSERT_TRUE(Succeeded(muxer_->BeginWriting()));
  }

  // Takes a copy, so a test can pass the event of a temporary cue. That cue lives until the end of
  // the full expression and its bitmap with it.
  testing::AssertionResult Write(Host::SubtitleEvent event, uint32_t stream = 0) {
    return Succeeded(muxer_->WriteFrame(stream, false, MediaType::Subtitle, &event));
  }

  // Close runs only after EndWriting has succeeded, so the error reported belongs to the step that
  // failed.
  testing::AssertionResult End() { return muxer_->EndWriting() ? exporter_->Close() : Succeeded(false); }

  std::vector<DecodedSubtitle> ReadCues(const std::string& name = "film_1_English.srt") const {
    return ReadMedia(folder_ / name).Subtitles().subtitles;
  }

  // FFmpeg's decoder returns a line break as the two characters \N. They become one newline here,
  // so that texts compare directly with the strings that were rendered.
  std::vector<std::string> ReadTexts(const std::string& name = "film_1_English.srt") const {
    std::vector<std::string> texts;
    for (const DecodedSubtitle& cue : ReadCues(name)) {
      std::string& text = texts.emplace_back(cue.text);
      for (size_t at; (at = text.find("\\N")) != std::string::npos;) text.replace(at, 2, 1, '\n');
    }
    return texts;
  }

  const TempFolder folder_;
  // Declared after folder_ and so destroyed before it: the exporter is gone by the time the folder
  // is cleaned up.
  std::optional<Exporter> exporter_;
  Quenta::IMultiMuxer2* muxer_ = nullptr;
};

// These lines measure the recognition. Tune it on others.
constexpr std::string_view kDialogue[] = {
    "The ferry leaves at 6:20 tomorrow.",
    "- Did you bring the map?\n- I thought you had it!",
    "Nobody has lived here since 1974.",
    "Quiet, please. The judge is speaking.",
    "I've walked 38 miles for this,\nand I'm not going home empty-handed.",
    "That makes $92.50, with the tip.",
    "Wait!",
    "She wrote \"never again\" on the mirror.",
    "Dr. Vasquez will see you in room 207;\nknock twice, then enter.",
    "How many? Six, maybe seven...",
    "If it rains, we'll play inside.",
    "(whispering) Keep your head down.",
    "Only 15% of the crew survived.\nWho gave the order?",
    "Thanks, Zoe.",
    "My brother-in-law fixed the boiler,\nor so he claims.",
    "Flight 483 is boarding at gate 9.",
};

// The parameter is the face the dialogue is rendered in, so the error limit applies to each face
// separately.
class SrtExportByFace : public SrtExport, public testing::WithParamInterface<const char*> {};

TEST_P(SrtExportByFace, DialogueComesBackWithExactTimes) {
  // All have a zero alpha, so the ground is invisible whatever colour lies under it, dark or
  // light, and reading must not depend on that colour.
  const uint32_t grounds[] = {AYCbCr(0, 16), AYCbCr(0, 235), AYCbCr(0, 145, 54, 34), 0, 0x00FFFFFF};
  // Starts at 00:59:50.001 and passes the hour at i = 4, with 01:00:00.013. The odd step varies
  // the milliseconds.
  const auto startOf = [](int i) { return 3'590'001 + 2'503 * i; };
  // The longest is 1007 + 61 * 15 = 1922 ms, less than the step of 2503, so cues never overlap.
  const auto durationOf = [](int i) { return 1'007U + 61 * i; };
  constexpr int kCount = std::size(kDialogue);

  ASSERT_NO_FATAL_FAILURE(Begin(SubtitleParam("text")));
  for (int i = 0; i < kCount; ++i) {
    // Size, shades and ground repeat after 4, 3 and 5 lines, so a combination returns only after
    // 60 and the 16 lines all differ.
    const Style style{.face = GetParam(), .size = 26 + i % 4 * 4, .shades = 2 + i % 3, .groundColour = grounds[i % 5]};
    ASSERT_TRUE(Write(Cue{startOf(i), durationOf(i), Render(kDialogue[i], style)}.Event()));
  }
  ASSERT_TRUE(End());

  const std::vector<DecodedSubtitle> cues = ReadCues();
  const std::vector<std::string> texts = ReadTexts();
  ASSERT_EQ(cues.size(), kCount);
  size_t characters = 0;
  size_t wrong = 0;
  for (int i = 0; i < kCount; ++i) {
    EXPECT_NEAR(cues[i].start * 1000, startOf(i), 0.01);
    EXPECT_NEAR(cues[i].end * 1000, startOf(i) + durationOf(i), 0.01);
    characters += kDialogue[i].size();
    wrong += EditDistance(kDialogue[i], texts[i]);
  }
  // Kept in the test report even when the test passes, so that a slow loss of accuracy can be seen
  // before the limit is reached.
  RecordProperty("wrong", std::to_string(wrong) + " of " + std::to_string(characters));
  // At most one edit per hundred characters, summed over all lines: 500 characters would allow 5.
  // Line breaks count as characters.
  EXPECT_LE(wrong * 100, characters) << testing::PrintToString(texts);
}

INSTANTIATE_TEST_SUITE_P(Faces, SrtExportByFace, testing::Values(kSans, kBold, kSerif));

TEST_F(SrtExport, AReadAndACopiedStreamGiveAFileEach) {
  // The first stream names no language, yet its file is expected under English, the default.
  ASSERT_NO_FATAL_FAILURE(
      Begin("<SubtitleParam SubtitleCodecName='text'/>"
            "<SubtitleParam Remux='1' SubtitleCodecName='srtsub' Language='French'/>"));
  ASSERT_TRUE(Write(Cue{1000, 900, Render("Good evening.")}.Event()));
  const Bytes text = {'S', 'a', 'l', 'u', 't'};
  Host::Packet packet;
  packet.payload = text;
  packet.pts = packet.dts = Quenta::kTicksPerSecond;
  ASSERT_TRUE(Succeeded(muxer_->WriteFrame(1, true, MediaType::Subtitle, &packet)));
  ASSERT_TRUE(End());

  EXPECT_THAT(folder_.List(), ElementsAre("film.srt", "film_1_English.srt", "film_2_French.srt"));
  // The requested file is made but stays empty; the text goes into the numbered files beside it.
  EXPECT_THAT(ReadFile(folder_ / "film.srt"), testing::IsEmpty());
  EXPECT_THAT(ReadTexts(), ElementsAre("Good evening."));
  EXPECT_THAT(ReadTexts("film_2_French.srt"), ElementsAre("Salut"));
}

// Each cue is written as it comes, with its own times: a file of SRT has no other stream to keep in step with.
TEST_F(SrtExport, CuesKeepTheirTimesAndTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(Begin(SubtitleParam("text")));
  const Bitmap line = Render("Again.");
  // The suffix U makes the durations unsigned, as braces around a Cue allow no narrowing. The last
  // cue runs from -500 to 1500: its start is raised to 0 and its end stays.
  for (const auto& [start, duration] : {std::pair{5000, 1000U}, {4900, 1000U}, {3000, 500U}, {-500, 2000U}}) {
    ASSERT_TRUE(Write(Cue{start, duration, line}.Event())) << start;
  }
  ASSERT_TRUE(End());

  // Read as raw lines, since a demuxer might sort the cues and hide the order in the file. getline
  // removes the \n and leaves the \r seen below.
  const Bytes bytes = ReadFile(folder_ / "film_1_English.srt");
  std::vector<std::string> ranges;
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  for (std::string text; std::getline(lines, text);) {
    if (text.find(" --> ") != std::string::npos) ranges.push_back(text);
  }
  EXPECT_THAT(ranges, ElementsAre("00:00:05,000 --> 00:00:06,000\r", "00:00:04,900 --> 00:00:05,900\r",
                                  "00:00:03,000 --> 00:00:03,500\r", "00:00:00,000 --> 00:00:01,500\r"));
}

TEST_F(SrtExport, ReadsEveryRectangleFromTheTopDownWhateverItsLayout) {
  Bitmap padded = Render("First the top,");
  const int stride = padded.width + 9;
  // Row y ends at y * stride - 9 once the rows above it are padded: with a width of 100, at 100,
  // then 209. The filler has the letters' index, so a reader that ignores the stride meets false
  // ink.
  for (int y = 1; y <= padded.height; ++y) padded.indices.insert(padded.indices.begin() + y * stride - 9, 9, 3);
  const Bitmap sixteenColours = Render("then the middle,");
  // A vector of exactly 16 entries, not a longer palette passed with a smaller count.
  const std::vector shortPalette(sixteenColours.palette.begin(), sixteenColours.palette.begin() + 16);
  const Bitmap fourColours = Render("and last the bottom.");
  const uint32_t colourIndices = 0xF2'07'A0'1C;

  Host::SubtitleEvent event;
  event.durationMs = 1000;
  // Rectangles are added from the bottom up, with an empty one between them, so the expected text
  // comes out only if they are sorted by y and the empty one adds no line.
  event.AddBitmap(0, 500, fourColours.width, fourColours.height, fourColours.indices.data(), &colourIndices, 4);
  event.AddBitmap(0, 0, 0, 0, nullptr, nullptr);
  event.AddBitmap(0, 450, sixteenColours.width, sixteenColours.height, sixteenColours.indices.data(),
                  shortPalette.data(), 16);
  event.AddBitmap(0, 400, padded.width, padded.height, padded.indices.data(), padded.palette.data());
  // Changes the rectangle added last, so the padded bitmap has to stay the final one.
  event.rects.back().size[0] = stride;

  ASSERT_NO_FATAL_FAILURE(Begin(SubtitleParam("text")));
  ASSERT_TRUE(Write(event));
  ASSERT_TRUE(End());
  EXPECT_THAT(ReadTexts(), ElementsAre("First the top,\nthen the middle,\nand last the bottom."));
}

TEST_F(SrtExport, ALanguageThatCannotBeReadGivesEmptyCuesAndSaysWhy) {
  const TempFolder noLanguageData;
  setenv("TESSDATA_PREFIX", noLanguageData.Path().c_str(), true);
  // Not wrapped, because returning here would leave TESSDATA_PREFIX set for later tests. Until it
  // is unset, muxer_ is checked for null instead.
  Begin(SubtitleParam("text", "undetermined") + SubtitleParam("text", "French"));
  const Cue cue{1000, 500, Render("Bonsoir.")};
  // The first language has no counterpart in the OCR engine; the second has one, but its data is
  // not in the empty folder. Both writes succeed and only leave an error behind.
  for (const auto& [stream, code] : {std::pair{0, "und"}, {1, "fre"}}) {
    ResetError();
    EXPECT_TRUE(muxer_ && Write(cue.Event(), stream));
    EXPECT_THAT(LastError(), IsError(errUnsupportedLanguage, std::string("not support language: ") + code));
  }
  unsetenv("TESSDATA_PREFIX");
  ASSERT_TRUE(muxer_ && End());

  const Bytes file = ReadFile(folder_ / "film_2_French.srt");
  EXPECT_EQ(std::string(file.begin(), file.end()), "1\r\n00:00:01,000 --> 00:00:01,500\r\n");
}

TEST_F(SrtExport, AHostsStreamHasNoNameToPutFilesBeside) {
  MemoryStream stream;
  Exporter exporter(Profile("srt", SubtitleParam("text")));
  // Opening works; the failure comes only when the muxer has to name its files.
  ASSERT_TRUE(exporter.Open(&stream));
  EXPECT_FALSE(exporter->DoMultiEncode()->BeginWriting());
  EXPECT_NE(LastError().code, 0);
}

TEST_F(SrtExport, WithoutTheOcrLibraryOnlyTextIsMissing) {
  const Host::Module module = LoadKavrinIn(folder_);
  EXPECT_REFUSED(Exporter(Profile("srt", SubtitleParam("dvdsub")), module).Open(folder_ / "a"), errBadParam,
                 "Unknown output file format");

  const auto begins = [&](const char* codec) {
    Exporter exporter(Profile("matroska", SubtitleParam(codec)), module);
    // False may come from either step. The exporter is local, so it is gone before the module it
    // uses.
    return exporter.Open(folder_ / "a") && exporter->DoMultiEncode()->BeginWriting();
  };
  EXPECT_TRUE(begins("dvdsub"));
  EXPECT_FALSE(begins("text"));
}

}  // namespace
