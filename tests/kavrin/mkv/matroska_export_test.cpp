// Matroska and WebM files as a host gets them, read back by FFmpeg and by mkvmerge.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "dorvel/mkvtoolnix.h"
#include "support/export.h"

namespace Testing {
namespace {

using namespace Quenta;
using namespace testing;

// Either codec may be left out.
std::string Profile(const std::string& format, const std::string& video, const std::string& audio,
                    const Clip& clip = {}) {
  std::ostringstream xml;
  xml << "<Profile name='Test' format='" << format << "'>";
  if (!video.empty()) {
    xml << "<Video codec='" << video << "' width='" << clip.width << "' height='" << clip.height << "' frameRate='"
        << clip.frameRate << "' bitrate='1500'/>";
  }
  if (!audio.empty()) {
    xml << "<Audio codec='" << audio << "' bitrate='128000' sampleRate='" << clip.sampleRate << "' channels='"
        << clip.channels << "'/>";
  }
  // B-frames are asked for with these three codecs alone. The key frame distance of 10 is what the
  // seeking test counts on.
  const bool reorders = video == "h264" || video == "mpeg2video" || video == "mpeg4";
  xml << "<Ext gop='10' interlaced='0' bframes='" << (reorders ? 2 : 0) << "'/></Profile>";
  return xml.str();
}

// Both arguments go into the XML as they are, so callers must pass complete, well-formed elements.
std::string MultiStreamProfile(const std::string& streams, const std::string& chapters = "") {
  return "<Profile name='Test' format='lib_matroska'><Ext MultiStream='1'><StreamParams>" + streams +
         "</StreamParams><ChapterParams>" + chapters + "</ChapterParams></Ext></Profile>";
}

// Gives each test its own folder and output path, plus the means to make a source with ffmpeg and
// copy its packets without encoding them again.
class MatroskaExport : public Test {
 protected:
  // A second of ffmpeg's own picture and sound.
  MediaFile MakeSource(const std::string& name, const std::vector<std::string>& options) const {
    const char* scene = "testsrc=d=1:s=176x144,format=yuv420p;sine=d=1:r=48000";
    std::vector<std::string> command{"ffmpeg", "-v", "error", "-lavfi", scene};
    // The options stand between input and output name, so ffmpeg applies them to the output.
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(folder_ / name);
    // With "-v error" a good run prints nothing, so any text counts as a failure.
    EXPECT_EQ(RunCommand(command).err, "");
    return ReadMedia(folder_ / name);
  }

  // The profile is derived from the source, so its streams match the packets that follow.
  AssertionResult Copy(const MediaFile& source) const {
    return Exporter(CopyProfile("lib_matroska", source)).Copy(file_, source);
  }

  // Must stay ahead of file_, whose initializer uses it; members are set up in order of
  // declaration.
  const TempFolder folder_;
  const std::string file_ = folder_ / "a.mkv";
};

// The first three go into the profile, and the two ids are what the finished file must name.
struct CodecPair {
  std::string format, video, audio;
  std::string videoId, audioId;
};

// Supplies the test names through PrintToStringParamName, so the text must be unique per row and
// hold just letters, digits and underscores.
void PrintTo(const CodecPair& pair, std::ostream* out) { *out << pair.video << '_' << pair.audio; }

class MatroskaCodecs : public MatroskaExport, public WithParamInterface<CodecPair> {
 protected:
  AssertionResult Export(const Clip& clip) const {
    return ExportClip(Profile(GetParam().format, GetParam().video, GetParam().audio, clip), file_, clip);
  }
};

// Fifty pictures last two seconds, enough for several key frames at a distance of 10.
TEST_P(MatroskaCodecs, PlayFromEndToEndAndCanBeSoughtIn) {
  const Clip clip{.pictures = 50};
  ASSERT_TRUE(Export(clip));

  const MediaFile media = ReadMedia(file_);
  EXPECT_TRUE(ShowsClip(media.Video(), clip, 28));
  const Sound& sound = media.Audio().sound;
  // Codecs shift the sound by different amounts, so the delay is measured before the two are
  // compared. The low limit leaves room for the lossy ones.
  EXPECT_GT(Snr(clip.MakeSound(), sound, FindDelay(clip.MakeSound(), sound)), 12);
  EXPECT_NEAR(sound.Seconds(), 2, 0.06);
  EXPECT_THAT(media.duration, AllOf(Ge(2), Lt(2.1)));
  // The number is the count of tracks that mkvmerge must find.
  EXPECT_TRUE(MkvmergeAccepts(file_, 2));

  const MkvListing listing(file_);
  EXPECT_THAT(listing.ValuesOf("Document type"), ElementsAre(GetParam().format == "webm" ? "webm" : "matroska"));
  EXPECT_THAT(listing.ValuesOf("Codec ID"), ElementsAre(GetParam().videoId, GetParam().audioId));
  // Key frames at 0, 10, 20, 30 and 40 would give five cues; one fewer is tolerated.
  EXPECT_THAT(listing.ValuesOf("Cue time"), SizeIs(Ge(4)));

  // Without exact seeking, ffmpeg starts at the key frame that the index gives it.
  const std::string rest = folder_ / "rest.y4m";
  RunCommand({"ffmpeg", "-noaccurate_seek", "-ss", "1.1", "-i", file_, "-vsync", "0", "-pix_fmt", "yuv420p", rest});
  const std::vector<int> numbers = ReadMedia(rest).Video().PictureNumbers();
  ASSERT_THAT(numbers, Not(IsEmpty()));
  // At 25 pictures a second, 1.1 s lies in picture 27, the latest allowed start, reached when each
  // picture is a key frame. With key frames ten apart the start is earlier, such as 20. Starting
  // near 0 would mean that the index was of no use.
  EXPECT_THAT(numbers.front(), AllOf(Ge(14), Le(27)));
  // Nothing may be lost after the seek: a start at picture 20 has to leave 30 pictures.
  EXPECT_EQ(numbers.size(), 50U - numbers.front());
}

TEST_P(MatroskaCodecs, KeepTheBeepWithTheFlash) {
  // Neither rate gives whole milliseconds: a picture lasts 33.37 ms and the flash at picture 13
  // comes at about 433.8 ms. Rounding that added up over the pictures would push flash and beep
  // apart.
  ASSERT_TRUE(Export({.frameRate = 29.97, .sampleRate = 44100, .flashAt = 13}));
  const MediaFile media = ReadMedia(file_);
  EXPECT_NEAR(BeepAfterFlashMs(media.Video(), media.Audio()), 0, 2);
}

// The empty first argument leaves the test names without a prefix. The rows cover codecs with
// their own Matroska ids as well as the V_MS/VFW/FOURCC, V_QUICKTIME and A_MS/ACM fallbacks, which
// need a header from another format as codec private data.
INSTANTIATE_TEST_SUITE_P(, MatroskaCodecs,
                         Values(CodecPair{"lib_matroska", "h264", "aac", "V_MPEG4/ISO/AVC", "A_AAC"},
                                CodecPair{"lib_matroska", "libtheora", "flac", "V_THEORA", "A_FLAC"},
                                CodecPair{"lib_matroska", "wmv2", "wmav2", "V_MS/VFW/FOURCC", "A_MS/ACM"},
                                CodecPair{"webm", "libvpx", "vorbis", "V_VP8", "A_VORBIS"},
                                CodecPair{"lib_matroska", "mpeg2video", "ac3", "V_MPEG2", "A_AC3"},
                                CodecPair{"lib_matroska", "mpeg4", "mp3", "V_MPEG4/ISO/ASP", "A_MPEG/L3"},
                                CodecPair{"lib_matroska", "rawvideo", "pcm_f32le", "V_UNCOMPRESSED",
                                          "A_PCM/FLOAT/IEEE"},
                                CodecPair{"lib_matroska", "qtrle", "pcm_alaw", "V_QUICKTIME", "A_MS/ACM"},
                                CodecPair{"lib_matroska", "mjpeg", "wavpack", "V_MJPEG", "A_WAVPACK4"}),
                         PrintToStringParamName());

// Each source packs its packets differently from Matroska: MP4 puts lengths before NAL units, a
// transport stream uses start codes and ADTS headers, and six WavPack channels need several blocks
// in one packet.
TEST_F(MatroskaExport, CopiesWhatOtherContainersFrameDifferently) {
  const struct {
    std::string name;
    std::vector<std::string> options;
  } cases[] = {
      {"lengths.mp4", {"-c:v", "libx264", "-c:a", "aac"}},
      {"start_codes_and_adts.ts", {"-c:v", "libx264", "-c:a", "aac"}},
      {"real_video.rm", {"-c:v", "rv20", "-c:a", "ac3"}},
      {"several_wavpack_blocks.mkv", {"-c:v", "mpeg4", "-c:a", "wavpack", "-ac", "6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MediaFile source = MakeSource(c.name, c.options);
    ASSERT_TRUE(Copy(source));
    EXPECT_TRUE(MkvmergeAccepts(file_, 2));

    const MediaFile copy = ReadMedia(file_);
    // Packets are copied, not encoded again, so the decoded pictures must match exactly.
    EXPECT_TRUE(std::ranges::equal(copy.Video().pictures, source.Video().pictures, std::equal_to<Image>()));
    EXPECT_EQ(copy.Audio().sound.sampleRate, 48000);
    // The copy of the MP4 sound is compared 1024 samples later, the length of one AAC frame.
    EXPECT_GT(Snr(source.Audio().sound, copy.Audio().sound, c.name.ends_with(".mp4") ? 1024 : 0), 60);
    if (source.Audio().codec == "aac") {
      // These streams have no SBR, so a separate output rate would mislead a player.
      EXPECT_THAT(MkvListing(file_).ValuesOf("Output sampling frequency"), IsEmpty());
      // AAC in Matroska needs its configuration in the track header. The transport stream has it
      // just in the ADTS headers, so it must be built from them.
      EXPECT_THAT(copy.Audio().extraData, SizeIs(Ge(2)));
      // An ADTS header starts with 0xFF, so this byte shows that the header was taken off.
      EXPECT_NE(copy.Audio().packets[0].data[0], 0xFF);
    }
  }
}

TEST_F(MatroskaExport, GivesBackLanguagesChapterTitlesAndAspect) {
  // Stops before the attribute's value, so each use adds a language and closes the element.
  const std::string audio = "<AudioParam AudioCodecName='flac' Samplerate='48000' Channel='2' Language=";
  ASSERT_TRUE(
      ExportClip(MultiStreamProfile(
                     "<VideoParam VideoCodecName='ffv1' Width='192' Height='144' FrameRate='25' Aspect='16:9'/>" +
                         audio + "'Japanese'/>" + audio + "'Not Specified'/>" + audio + "'Føroyskt'/>",
                     "<ChapterParam start='0' end='400' name='Début — 序章 🎬'/><ChapterParam start='400' end='1000'/>"),
                 file_));

  const MediaFile media = ReadMedia(file_);
  // The video names no language and gets "eng". A known name becomes its code, "Not Specified"
  // becomes "und", and an unknown name is kept as given.
  EXPECT_THAT(MkvListing(file_).ValuesOf("Language"), ElementsAre("eng", "jpn", "und", "Føroyskt"));
  // Profile times are in milliseconds, so 400 reads back as 0.4 s. The second chapter has no name
  // and gets one from its position.
  EXPECT_THAT(media.chapters, ElementsAre(FieldsAre(0, 0.4, "Début — 序章 🎬"), FieldsAre(0.4, Ge(1), "Chapter2")));
  // 192 by 144 is 4:3, so showing it at 16:9 takes pixels of (16/9) / (4/3) = 4/3.
  EXPECT_EQ(media.Video().sampleAspect, std::pair(4, 3));
  EXPECT_TRUE(MkvmergeAccepts(file_, 4));
}

// An end that is not after the start is none: a reader ends that chapter at the next one, or with the film.
TEST_F(MatroskaExport, ChaptersEndWhereTheProfileEndsThem) {
  const std::string video = "<VideoParam VideoCodecName='ffv1' Width='192' Height='144' FrameRate='10'/>";
  // The first two ends are valid and leave a gap from 1000 to 3000. The others are zero, equal to
  // the start and before the start.
  const std::pair<int, int> spansGiven[] = {{0, 1000}, {3000, 5000}, {5200, 0}, {5500, 5500}, {5800, 5600}};
  std::string chapters;
  for (const auto& [start, end] : spansGiven) {
    chapters += "<ChapterParam start='" + std::to_string(start) + "' end='" + std::to_string(end) + "'/>";
  }
  ASSERT_TRUE(ExportClip(MultiStreamProfile(video, chapters), file_, {.pictures = 60, .frameRate = 10}));

  // Just the two valid ends may be stored; an end written for the others would override the
  // reader's choice.
  EXPECT_THAT(MkvListing(file_).ValuesOf("Chapter time end"), ElementsAre("00:00:01.000000000", "00:00:05.000000000"));
  std::vector<std::pair<long, long>> spansMs;
  for (const Chapter& chapter : ReadMedia(file_).chapters) {
    spansMs.emplace_back(std::lround(chapter.start * 1000), std::lround(chapter.end * 1000));
  }
  // The gap after 1000 remains. The chapter at 5200 ends at the next start, 5500, and the last one
  // at 6000, as 60 pictures at 10 a second last six seconds.
  EXPECT_THAT(spansMs,
              ElementsAre(Pair(0, 1000), Pair(3000, 5000), Pair(5200, 5500), Pair(5500, 5800), Pair(5800, 6000)));
}

// Guards against anything that varies between runs, such as a random id or the time of writing,
// and against a difference between writing to a file and to a host's stream.
TEST_F(MatroskaExport, EqualExportsGiveEqualBytes) {
  MemoryStream stream;
  ASSERT_TRUE(ExportClip(Profile("lib_matroska", "mpeg4", "mp2"), file_));
  ASSERT_TRUE(ExportClip(Profile("lib_matroska", "mpeg4", "mp2"), &stream));
  // Comparing inside EXPECT_TRUE keeps a failure from printing both files.
  EXPECT_TRUE(stream.bytes == ReadFile(file_));
}

TEST_F(MatroskaExport, ATrackThatIsRefusedFailsTheHeaderAndSaysWhy) {
  // The rows fail for different reasons: WebM does not admit H.264, a remuxed H.264 stream comes
  // without its configuration, and some codecs have no id. The message names the track where the
  // writer is the one that refuses.
  const std::pair<std::string, std::string> rows[] = {
      {Profile("webm", "h264", "vorbis"), "The Matroska writer refused track 0 (V_MPEG4/ISO/AVC)"},
      // Its encoder gives no configuration.
      {Profile("lib_matroska", "rv20", ""), "The Matroska writer refused track 0 (V_REAL/RV20)"},
      // No id and no WAVE tag.
      {Profile("lib_matroska", "mpeg4", "alac"), "errmBadAudioTagsWriteCodecPrivate"},
      {MultiStreamProfile("<VideoParam Remux='1' VideoCodecName='h264' Width='64' Height='48' FrameRate='25'/>"),
       "The Matroska writer refused track 0 (V_MPEG4/ISO/AVC)"},
      {MultiStreamProfile("<SubtitleParam Remux='1' SubtitleCodecName='dvbsub'/>"),
       "The Matroska formats have no codec id for track 0"},
  };
  for (const auto& [profile, reason] : rows) {
    SCOPED_TRACE(profile);
    Exporter exporter(profile);
    // Opening has to succeed, because the tracks are refused later, when the header is written.
    ASSERT_TRUE(exporter.Open(file_));
    EXPECT_REFUSED(exporter->DoMultiEncode()->BeginWriting(), errUnexpected, reason);
  }
}

TEST_F(MatroskaExport, APacketThatIsRefusedFailsTheExport) {
  const MediaFile source = MakeSource("a.ts", {"-c:v", "libx264", "-c:a", "aac"});
  for (const size_t stream : {0, 1}) {
    // Damages a fresh copy each time, so one stream is bad while the other stays good. The stream
    // parameters are untouched, which lets the header pass and leaves the fault to the first
    // packet.
    MediaFile damaged = source;
    damaged.streams[stream].packets[0].data.assign(100, 0x55);  // without a start code, and without an ADTS header
    Exporter exporter(CopyProfile("lib_matroska", damaged));
    EXPECT_REFUSED(exporter.Copy(file_, damaged), errIO, "Error when saving the packet to output stream");
  }
}

// A muxer could fill the silence from 1 s to 3 s with an empty block. Counting blocks and cues
// shows that just the two texts are stored.
TEST_F(MatroskaExport, TheGapBetweenSubtitlesHoldsNoBlockAndNoCue) {
  Exporter exporter(
      MultiStreamProfile("<SubtitleParam Remux='1' SubtitleCodecName='srtsub'/>"
                         "<AudioParam Remux='1' AudioCodecName='pcm_u8' Samplerate='8000' Channel='1'/>"));
  ASSERT_TRUE(exporter.Open(file_));
  IMultiMuxer2* muxer = exporter->DoMultiEncode();
  ASSERT_TRUE(Succeeded(muxer->BeginWriting()));
  // Sends a ready packet, so the second argument to WriteFrame is true, to match Remux='1' in the
  // profile. Seconds become ticks, and both time stamps are equal.
  const auto write = [&](uint32_t stream, MediaType kind, int64_t second, Bytes data) {
    const StoredPacket packet{std::move(data), second * kTicksPerSecond, second * kTicksPerSecond, 0, true};
    Host::Packet frame = packet.Frame();
    return Succeeded(muxer->WriteFrame(stream, true, kind, &frame));
  };
  ASSERT_TRUE(write(0, MediaType::Subtitle, 1, {'O', 'n', 'e'}));
  ASSERT_TRUE(write(0, MediaType::Subtitle, 3, {'T', 'w', 'o'}));
  // 8000 bytes of 8-bit mono at 8000 Hz last one second, and 128 is silence in unsigned samples.
  // The sound starts at 0 but is handed over after both subtitles, so the packets arrive out of
  // time order.
  for (int second = 0; second < 5; ++second) ASSERT_TRUE(write(1, MediaType::Audio, second, Bytes(8000, 128)));
  ASSERT_TRUE(Succeeded(muxer->EndWriting()));
  ASSERT_TRUE(exporter.Close());

  const MkvListing listing(file_);
  // Matroska tracks count from 1, so stream 0 appears as track "1".
  EXPECT_THAT(listing.BlockTracks(), Contains("1").Times(2));
  EXPECT_THAT(listing.ValuesOf("Cue track"), Contains("1").Times(2));
  EXPECT_THAT(ReadMedia(file_).Subtitles().subtitles,
              ElementsAre(FieldsAre(1, _, "One", _), FieldsAre(3, _, "Two", _)));
  EXPECT_TRUE(MkvmergeAccepts(file_, 2));
}

TEST_F(MatroskaExport, AnEncodedSubtitleLastsAsLongAsItsEvent) {
  // Each pixel uses index 1, the one palette entry that is not zero, so there is a visible picture
  // to encode.
  const Bytes bitmap(16 * 8, 1);
  const std::array<uint32_t, 256> palette{0, 0xFFEB8080};
  Host::SubtitleEvent event;
  event.timeMs = 2000;
  event.durationMs = 1250;
  event.AddBitmap(100, 400, 16, 8, bitmap.data(), palette.data());

  Exporter exporter(MultiStreamProfile("<SubtitleParam SubtitleCodecName='dvdsub'/>"));
  ASSERT_TRUE(exporter.Open(file_));
  IMultiMuxer2* muxer = exporter->DoMultiEncode();
  ASSERT_TRUE(Succeeded(muxer->BeginWriting()));
  // With false the muxer gets an event to encode instead of a finished packet.
  ASSERT_TRUE(Succeeded(muxer->WriteFrame(0, false, MediaType::Subtitle, &event)));
  ASSERT_TRUE(Succeeded(muxer->EndWriting()));
  ASSERT_TRUE(exporter.Close());

  const MkvListing listing(file_);
  EXPECT_THAT(listing.ValuesOf("Codec ID"), ElementsAre("S_VOBSUB"));
  EXPECT_THAT(listing.ValuesOf("Block duration"), ElementsAre("00:00:01.250000000"));
  // The file lasts until the subtitle is gone: 2000 + 1250 = 3250 ms. Counting just its start
  // would give two seconds.
  EXPECT_THAT(listing.ValuesOf("Duration"), ElementsAre("00:00:03.250000000"));
  EXPECT_TRUE(MkvmergeAccepts(file_, 1));
}

TEST_F(MatroskaExport, WithoutTheWriterOnlyItsTwoFormatsAreUnknown) {
  // The module is loaded from the test's own folder, where the writer is not beside it. It is
  // declared first so that it outlives the exporters using it.
  const Host::Module module = LoadKavrinIn(folder_);
  for (const char* format : {"lib_matroska", "webm"}) {
    Exporter exporter(Profile(format, "libvpx", "vorbis"), module);
    EXPECT_REFUSED(exporter->Open(file_.c_str()), errBadParam, "Unknown output file format");
  }
  // The format named "matroska" does not depend on that writer and must still encode.
  ASSERT_TRUE(Exporter(Profile("matroska", "mpeg4", "mp2"), module).Encode(file_, {}));
  EXPECT_TRUE(ShowsClip(ReadMedia(file_).Video(), {}));
}

}  // namespace
}  // namespace Testing
