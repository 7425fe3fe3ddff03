#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "inputs.h"
#include "support/likeness.h"

namespace Testing {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr const char* kSmallAvi = R"(<Profile format="avi">
  <Video codec="mpeg4" width="160" height="90" bitrate="400"/><Audio codec="pcm_s16le"/></Profile>)";

TEST_F(CommandTest, ExportsTheGeneratedClipInTwoPassesFromACopyOfItsFolder) {
  fs::copy(BinDir(), folder_ / "moved");
  const CommandResult result =
      RunCommand({folder_ / "moved/kavrin-export", WriteProfile(kSmallAvi), folder_ / "a.avi", "--passes", "2"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");

  const MediaFile file = ReadMedia(folder_ / "a.avi");
  ASSERT_EQ(file.Video().pictures.size(), 125U);
  EXPECT_LT(Psnr(file.Video().pictures[0], file.Video().pictures[10]), 25) << "the picture moves";
  EXPECT_NEAR(file.Audio().sound.Seconds(), 5, 0.1);
  EXPECT_THAT(result.out, HasSubstr("video, mpeg4, " + std::to_string(file.Video().PayloadBytes()) + " bytes"));
}

TEST_F(CommandTest, BadUsageExitsWith2AndWritesNothing) {
  const std::string profile = Example("mp4");
  const std::string output = folder_ / "a.mp4";
  const std::vector<std::string> cases[] = {{},
                                            {profile},
                                            {profile, output, "--passes", "3"},
                                            {profile, output, "--threads", "0"},
                                            {profile, output, "--threads", "9"},
                                            {profile, output, "--input", ""},
                                            {profile, output, "--fast"}};
  for (const std::vector<std::string>& arguments : cases) {
    EXPECT_EQ(Export(arguments).exitCode, 2) << testing::PrintToString(arguments);
  }
  EXPECT_THAT(folder_.List(), testing::IsEmpty());
}

// A setting that the host cannot read must not give way to a default in silence.
TEST_F(CommandTest, RefusesASettingThatIsNoNumberOrHasNoPlaceInTheProfile) {
  const auto streams = [](const std::string& inside) {
    return R"(<Profile format="avi"><Ext MultiStream="1">)" + inside + "</Ext></Profile>";
  };
  const std::string video = R"(<StreamParams><VideoParam VideoCodecName="mpeg4"/></StreamParams>)";
  const struct {
    std::string profile, error;
  } cases[] = {
      {R"(<Profile format="avi"><Video codec="mpeg4" bitrate="fast"/></Profile>)",
       R"(the profile's <Video> bitrate is "fast", not a whole number of 32 bits)"},
      {R"(<Profile format="avi"><Video codec="mpeg4" width="160.5"/></Profile>)", "<Video> width"},
      {R"(<Profile format="avi"><Video codec="mpeg4" height="4294967386"/></Profile>)", "<Video> height"},
      {R"(<Profile format="avi"><Video codec="mpeg4" bitrateTolerance="0x"/></Profile>)", "<Video> bitrateTolerance"},
      {R"(<Profile format="avi"><Video codec="mpeg4" frameRate="30000/1001"/></Profile>)",
       R"(<Video> frameRate is "30000/1001", not a number)"},
      {R"(<Profile format="avi"><Video codec="mpeg4" aspect="16/9"/></Profile>)",
       R"(<Video> aspect is "16/9", not an aspect such as 16:9 or 1.85)"},
      {R"(<Profile format="avi"><Video codec="mpeg4" aspect="16:9:1"/></Profile>)", "<Video> aspect"},
      {R"(<Profile format="avi"><Audio codec="mp3" sampleRate="48k"/></Profile>)", "<Audio> sampleRate"},
      {R"(<Profile format="avi"><Audio codec="mp3" channels="two"/></Profile>)", "<Audio> channels"},
      {R"(<Profile format="avi"><Audio codec="mp3" bitrate="128 kbit/s"/></Profile>)", "<Audio> bitrate"},
      {R"(<Profile format="avi"><Video codec="mpeg4" bitRate="100"/></Profile>)",
       "the profile's <Video> has no attribute bitRate; it has codec, fourcc, width, height, frameRate, bitrate, "
       "bitrateTolerance and aspect"},
      {R"(<Profile format="avi"><Audio codec="mp3" channel="1"/></Profile>)", "<Audio> has no attribute channel;"},
      {R"(<Profile format="avi" remux="1"><Video codec="mpeg4"/></Profile>)",
       "the profile's <Profile> has no attribute remux; it has name and format"},
      {R"(<Profile format="avi"><Video codec="mpeg4" bitrate="500" bitrate="3000"/></Profile>)",
       "the profile's <Video> has a second bitrate; only the first is read"},
      {R"(<Profile format="avi"><Video codec="mpeg4"/><Video codec="mpeg4" width="160"/></Profile>)",
       "the profile's <Profile> has a second <Video>; only the first is read"},
      {R"(<Profile format="avi"><Video codec="mpeg4"/></Profile><Profile format="mp4"/>)",
       "the profile has a second <Profile>; only the first is read"},
      // Each of these would give a file without a stream, or with other settings than those written.
      {R"(<Profile format="mp4"><Video codec="h264"/><Audoi codec="aac"/></Profile>)",
       "the profile's <Profile> has no element <Audoi>; it has <Video>, <Audio> and <Ext>"},
      {R"(<Profile format="mp4"><Video codec="h264"/><Ext gopp="50"/></Profile>)",
       "the profile's <Ext> has no attribute gopp; it has MultiStream, remux, gop, qmin, qmax, pix_fmt, "
       "video_encoding_profile, video_encoding_level, rc_max_rate, rc_buffer_size, reference_frames, bframes, "
       "vfw_state, interlaced, audio_encoding_profile and audio_encoding_level"},
      {streams(R"(<StreamParams><VideoParam VideoCodecName="h264" VideoBitrat="500"/></StreamParams>)"),
       "the profile's <VideoParam> has no attribute VideoBitrat; it has Remux, Language, VideoCodecName, Width, "
       "Height, VideoBitrate, FrameRate, Aspect and FourCC"},
      {streams(video + R"(<ChapterParams><ChapterParam stat="0" end="1000"/></ChapterParams>)"),
       "the profile's <ChapterParam> has no attribute stat; it has start, end, name and language"},
      {streams(R"(<StreamParams><VideoParam VideoCodecName="mpeg4"/><AudioParams/></StreamParams>)"),
       "the profile's <StreamParams> has no element <AudioParams>; it has <VideoParam>, <AudioParam> and "
       "<SubtitleParam>"},
      {streams(video + R"(<StreamParams><AudioParam AudioCodecName="mp3"/></StreamParams>)"),
       "the profile's <Ext> has a second <StreamParams>; only the first is read"},
      {R"(<Profile format="avi"><Video codec="mpeg4"><Ext gop="50"/></Video></Profile>)",
       "the profile's <Video> has no element <Ext>; it has none"},
      {streams(R"(<StreamParams><VideoParam VideoCodecName="mpeg4"><Remux>1</Remux></VideoParam></StreamParams>)"),
       "the profile's <VideoParam> has no element <Remux>; it has none"},
      {R"(<Profile format="avi"><Video codec="mpeg4"/><Ext>)" + video + "</Ext></Profile>",
       R"(the profile's <Ext> has <StreamParams>, which is read only with MultiStream="1")"},
      {R"(<Profile format="avi"><Video codec="mpeg4"/><Ext MultiStream="0"><ChapterParams/></Ext></Profile>)",
       R"(the profile's <Ext> has <ChapterParams>, which is read only with MultiStream="1")"},
      {R"(<Profile format="avi"><Ext MultiStream="yes">)" + video + "</Ext></Profile>",
       R"(the profile's <Ext> MultiStream is "yes", not a whole number of 32 bits)"},
      {R"(<Profile format="avi"><Video codec="mpeg4"/><Ext bframes="two"/></Profile>)",
       R"(the profile's <Ext> bframes is "two", not a whole number of 32 bits)"},
      {streams(R"(<StreamParams><VideoParam VideoCodecName="mpeg4" FrameRate="30000/1001"/></StreamParams>)"),
       R"(the profile's <VideoParam> FrameRate is "30000/1001", not a number)"},
      {streams(R"(<StreamParams><VideoParam VideoCodecName="mpeg4" Aspect="16/9"/></StreamParams>)"),
       "the profile's <VideoParam> Aspect"},
      {streams(R"(<StreamParams><AudioParam AudioCodecName="mp3" Channel="two"/></StreamParams>)"),
       "the profile's <AudioParam> Channel"},
      {streams(video + R"(<ChapterParams><ChapterParam start="0" end="1.5 s"/></ChapterParams>)"),
       "the profile's <ChapterParam> end"},
  };
  for (const auto& each : cases) {
    const CommandResult result = Export({WriteProfile(each.profile), folder_ / "out.avi"});
    EXPECT_EQ(result.exitCode, 2) << each.profile;
    EXPECT_THAT(result.err, testing::StartsWith("kavrin-export: the profile")) << each.profile;
    EXPECT_THAT(result.err, HasSubstr(each.error)) << each.profile;
  }
  EXPECT_FALSE(fs::exists(folder_ / "out.avi"));
}

// The forms that a reader of XML numbers takes, an empty value for one that the input supplies, and every extension
// key and every word of the streams and chapters, which must reach the file.
TEST_F(CommandTest, TakesEveryFormOfNumberAndEveryWordThatTheModuleReads) {
  const std::string profile = WriteProfile(R"(<Profile name="Forms" format="mp4">
      <Video codec="h264" fourcc="" width=" 0xA0 " height="+90" frameRate="29.97" bitrate="-1" bitrateTolerance=""
             aspect="2:1"/>
      <Audio codec="aac" bitrate="96000" sampleRate="32000" channels="1"/>
      <Ext MultiStream="0" remux="0" gop="10" qmin="12" qmax="40" pix_fmt="yuv420p" video_encoding_profile="100"
           video_encoding_level="30" rc_max_rate="900" rc_buffer_size="1000" reference_frames="2" bframes="0"
           vfw_state="AAAA" interlaced="0" audio_encoding_profile="0" audio_encoding_level=""><!-- a remark --></Ext>
    </Profile>)");
  const CommandResult result = Export({profile, folder_ / "out.mp4"});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  const MediaFile file = ReadMedia(folder_ / "out.mp4", Depth::Packets);
  EXPECT_EQ(file.Video().width, 160);
  EXPECT_EQ(file.Video().height, 90);
  EXPECT_NEAR(file.Video().frameRate, 30000.0 / 1001, 1e-6);
  EXPECT_EQ(file.Video().sampleAspect, std::pair(9, 8)) << "2:1 at 160x90";
  EXPECT_EQ(std::pair(file.Video().profile, file.Video().level), std::pair(100, 30));
  // x264 signs the first picture with its settings. The buffer's key counts 1024 bits, and x264 counts 1000.
  const Bytes& first = file.Video().packets.at(0).data;
  const std::string signature(first.begin(), first.end());
  for (const char* setting : {" keyint=10 ", " qpmin=12 ", " qpmax=40 ", " vbv_maxrate=900 ", " vbv_bufsize=1024 ",
                              " ref=2 ", " bframes=0 ", " interlaced=0 "}) {
    EXPECT_NE(signature.find(setting), std::string::npos) << setting;
  }
  EXPECT_EQ(file.Audio().sound.sampleRate, 32000);
  EXPECT_EQ(file.Audio().sound.channels, 1);
  EXPECT_EQ(file.Audio().profile, 0) << "AAC Main";

  const std::string decimal =
      WriteProfile(R"(<Profile format="mp4"><Video codec="h264" width="160" height="90" aspect="1.5"/></Profile>)");
  ASSERT_EQ(Export({decimal, folder_ / "decimal.mp4"}).exitCode, 0);
  EXPECT_EQ(ReadMedia(folder_ / "decimal.mp4", Depth::Packets).Video().sampleAspect, std::pair(27, 32));

  const std::string streams = WriteProfile(R"(<Profile name="Streams" format="lib_matroska">
      <Ext MultiStream="1">
        <!-- each stream in the input's order -->
        <StreamParams>
          <VideoParam Remux="0" Language="" VideoCodecName="mpeg4" Width="160" Height="90" VideoBitrate="300"
                      FrameRate="12.5" Aspect="2:1" FourCC="FMP4"/>
          <AudioParam Remux="0" Language="French" AudioCodecName="flac" Channel="1" AudioBitrate="0"
                      Samplerate="22050"/>
          <SubtitleParam Remux="0" Language="Deutsch" SubtitleCodecName="dvdsub"/>
        </StreamParams>
        <ChapterParams><ChapterParam start="0" end="1500" name="Opening" language="English"/></ChapterParams>
      </Ext>
    </Profile>)");
  ASSERT_TRUE(Exports(streams, folder_ / "streams.mkv", MakeSubtitledFilm()));
  const MediaFile several = ReadMedia(folder_ / "streams.mkv", Depth::Packets);
  EXPECT_EQ(std::tuple(several.Video().codec, several.Video().width, several.Video().height),
            std::tuple("mpeg4", 160, 90));
  EXPECT_DOUBLE_EQ(several.Video().frameRate, 12.5);
  EXPECT_EQ(several.Video().sampleAspect, std::pair(9, 8));
  EXPECT_EQ(std::tuple(several.Audio().sound.sampleRate, several.Audio().sound.channels), std::tuple(22050, 1));
  EXPECT_EQ(several.Audio().tags.at("language"), "fre");
  EXPECT_EQ(several.Subtitles().codec, "dvd_subtitle");
  EXPECT_EQ(several.Subtitles().tags.at("language"), "ger");
  ASSERT_EQ(several.chapters.size(), 1U);
  EXPECT_EQ(several.chapters[0].title, "Opening");
  EXPECT_NEAR(several.chapters[0].end, 1.5, 1e-6);
}

TEST_F(CommandTest, RefusesToWriteOverItsInputByAnyName) {
  const std::string input = MakeFilm("in.mp4", "");
  const Bytes before = ReadFile(input);
  fs::create_hard_link(input, folder_ / "hard.mp4");
  fs::create_symlink(input, folder_ / "soft.mp4");
  for (const char* name : {"in.mp4", "./in.mp4", "hard.mp4", "soft.mp4"}) {
    EXPECT_EQ(Export({Example("copy"), folder_ / name, "--input", input}).exitCode, 2) << name;
  }
  EXPECT_EQ(ReadFile(input), before);

  // A numbered sequence is each of its pictures.
  Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=25:d=2", "img%03d.jpg");
  const Bytes last = ReadFile(folder_ / "img050.jpg");
  fs::create_hard_link(folder_ / "img050.jpg", folder_ / "hard.jpg");
  const std::string mjpeg = WriteProfile(R"(<Profile format="mjpeg"><Video codec="mjpeg"/></Profile>)");
  for (const char* name : {"img050.jpg", "hard.jpg"}) {
    EXPECT_EQ(Export({mjpeg, folder_ / name, "--input", folder_ / "img%03d.jpg"}).exitCode, 2) << name;
  }
  EXPECT_EQ(ReadFile(folder_ / "img050.jpg"), last);
}

// The SRT writer names a file after the output for each stream, and that may be the input by another name.
TEST_F(CommandTest, RefusesToWriteOverItsInputThroughAFileBesideTheOutput) {
  const std::string input = folder_ / "film_1_English.srt";
  fs::rename(MakeSubtitledFilm(), input);
  const Bytes before = ReadFile(input);
  fs::create_directory(folder_ / "sub");
  fs::create_directory_symlink(folder_.Path(), folder_ / "link");
  fs::create_hard_link(input, folder_ / "hard.mkv");
  fs::create_symlink(input, folder_ / "soft.mkv");
  const struct {
    std::string output, input;
  } cases[] = {
      {folder_ / "film.srt", input},
      {folder_ / "./film.srt", input},
      {folder_ / "sub/../film.srt", input},
      {folder_ / "link/film.srt", input},
      {folder_ / "film.srt", folder_ / "hard.mkv"},
      {folder_ / "film.srt", folder_ / "soft.mkv"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.output + " from " + each.input);
    const CommandResult result = Export({Example("srt"), each.output, "--input", each.input});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr("error 10021010: Refusing to write over the input: "));
    EXPECT_TRUE(ReadFile(input) == before) << "the input is unchanged";
    EXPECT_FALSE(fs::exists(folder_ / "film.srt")) << "nothing is written";
  }
}

// The module and the libraries that it loaded are mapped into the process, which dies of SIGBUS when one of them is
// emptied under it. The rest of what ships is loaded or read later.
TEST_F(CommandTest, RefusesToWriteOverAFileOfItsOwnProgramByAnyName) {
  const std::string input = MakeFilm("in.mp4", "");
  const fs::path bin = folder_ / "bin";
  const std::string outputs[] = {
      bin / "libkavrin.so",        bin / "libostrel.so",    bin / "libDorvel.so",  bin / "libLumtide.so",
      bin / "libLumtideEngine.so", bin / "subpicture.bits", bin / "kavrin-export", bin / "../bin/./libkavrin.so",
      folder_ / "hard.so",         folder_ / "soft.so",
  };
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    fs::remove_all(bin);
    fs::copy(BinDir(), bin);
    fs::remove(folder_ / "hard.so");
    fs::remove(folder_ / "soft.so");
    fs::create_hard_link(bin / "libkavrin.so", folder_ / "hard.so");
    fs::create_symlink(bin / "libostrel.so", folder_ / "soft.so");

    const CommandResult result = RunCommand({bin / "kavrin-export", Example("mp4"), output, "--input", input});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_THAT(result.err, HasSubstr("refusing to write over "));
    for (const fs::directory_entry& shipped : fs::directory_iterator(BinDir())) {
      EXPECT_TRUE(ReadFile(shipped) == ReadFile(bin / shipped.path().filename())) << shipped << " is unchanged";
    }
  }
}

TEST_F(CommandTest, FailureExitsWith1AndTellsCodeAndMessage) {
  const std::string film = MakeFilm("in.mp4", "");
  const std::string silent = MakeFilm("silent.mp4", "-an");
  // Small enough that every byte may still be on its way to the file when the exporter closes.
  const std::string tiny = MakeFilm("tiny.mp4", "-t 0.2");
  const std::string output = folder_ / "out";
  const struct {
    std::string profile, output, input, error;
  } cases[] = {
      {kSmallAvi, "/dev/full", film, "error 10021013: "},
      {kSmallAvi, "/dev/full", tiny, "error 10021013: "},
      {kSmallAvi, folder_ / "absent/out.avi", film, "error 10021005: "},
      {R"(<Profile format="lib_matroska"><Video/><Ext remux="1"/></Profile>)", "/dev/full", film, "error 10021013: "},
      {R"(<Profile format="nope"><Video codec="h264"/></Profile>)", output, film, "10021010: Unknown output file"},
      {R"(<Profile format="mp4"><Video codec="mpeg4"/><Ext remux="1"/></Profile>)", output, film, "copy h264 as mpeg4"},
      {"<Profile", output, film, "not XML"},
      {kSmallAvi, output, folder_ / "absent.mp4", "10021005: Can't read"},
      {kSmallAvi, output, silent, "needs an audio stream, and the input has none"},
  };
  for (const auto& each : cases) {
    const CommandResult result = Export({WriteProfile(each.profile), each.output, "--input", each.input});
    EXPECT_EQ(result.exitCode, 1) << each.error;
    EXPECT_THAT(result.err, HasSubstr(each.error));
  }
}

// The exporter writes to the host's own stream, which makes the file only when the first byte comes.
TEST_F(CommandTest, AFailureBeforeTheFirstWriteKeepsTheOldOutputAndMakesNoNewOne) {
  const std::string input = MakeFilm("in.mp4", "");
  const Bytes old = {'o', 'l', 'd'};
  const char* profiles[] = {
      R"(<Profile format="mp4"><Video codec="h264x"/></Profile>)",
      R"(<Profile format="mp4x"><Video codec="h264"/></Profile>)",
      R"(<Profile format="mp4"><Video codec="ffv1"/></Profile>)",  // which MP4 has no tag for
      R"(<Profile format="avi"><Audio codec="mp3" sampleRate="12345"/></Profile>)",
  };
  for (const char* profile : profiles) {
    SCOPED_TRACE(profile);
    WriteFile(folder_ / "old.out", old);
    for (const char* output : {"old.out", "new.out"}) {
      EXPECT_EQ(Export({WriteProfile(profile), folder_ / output, "--input", input, "--passes", "2"}).exitCode, 1);
    }
    EXPECT_TRUE(ReadFile(folder_ / "old.out") == old);
    EXPECT_FALSE(fs::exists(folder_ / "new.out"));
  }
}

// The module's message comes first, as it stands; the host's line after it says what it knows of the cause.
TEST_F(CommandTest, EveryFailureSaysWhy) {
  const std::string film = MakeFilm("in.mp4", "");
  const std::string picture = Ffmpeg("-f lavfi -i testsrc2=s=160x90:r=25:d=2 -c:v libx264 -bf 0", "picture.mkv");
  // The pictures from the second on go on 700 s later: a real gap, which the stream's own packets confirm.
  const std::string gap =
      Ffmpeg("-i " + picture + " -c copy -bsf:v setts=ts=if(gte(N\\,25)\\,TS+700000\\,TS)", "gap.mkv");
  const std::string subtitled = MakeSubtitledFilm();
  fs::copy(subtitled, folder_ / "film_1_Klingon.srt");
  fs::create_directory(folder_ / "folder.xml");
  const std::string mp4 = Example("mp4");
  const auto profile = [&](const std::string& name, const std::string& xml) {
    std::ofstream(folder_ / name) << xml;
    return folder_ / name;
  };
  const struct {
    std::vector<std::string> command;
    std::vector<std::string> lines;  // each said once
    std::string untrue = "";         // said of another failure, and not of this one
    int exitCode = 1;
  } cases[] = {
      {{mp4, "/dev/full", "--input", film},
       {"error 10021013: Error when saving the packet to output stream",
        "kavrin-export: Can't write /dev/full: No space left on device"}},
      {{profile("mp3.xml", R"(<Profile format="avi"><Audio codec="mp3" sampleRate="12345"/></Profile>)"),
        folder_ / "out.avi", "--input", film},
       {"error 10021008: Can't open codec for encoding",
        "kavrin-export: stream 0 (audio): Specified sample rate 12345 is not supported"}},
      {{profile("ffv1.xml", R"(<Profile format="mp4"><Video codec="ffv1"/></Profile>)"), folder_ / "out.mp4", "--input",
        film},
       {"error 10021008: Can't write the header",
        "kavrin-export: Could not find tag for codec ffv1 in stream #0, codec not currently supported in container"}},
      {{folder_ / "absent.xml", folder_ / "out.mp4"},
       {"error 10021005: Can't read the profile " + folder_ / "absent.xml" + ": No such file or directory"}},
      {{folder_ / "folder.xml", folder_ / "out.mp4"},
       {"error 10021013: Can't read the profile " + folder_ / "folder.xml" + ": Is a directory"}},
      {{"env", "TMPDIR=" + folder_ / "absent", BinDir() / "kavrin-export", mp4, folder_ / "out.mp4", "--passes", "2"},
       {"error 10021008: Unexpected error", "kavrin-export: the first pass keeps its statistics in TMPDIR, " +
                                                folder_ / "absent" + ": No such file or directory"}},
      {{profile("nut.xml", R"(<Profile format="nut"><Video codec="mpeg4"/></Profile>)"), folder_ / "out.nut", "--input",
        gap},
       {"The input is damaged: its video jumps 700 s ahead, and a gap longer than 600 s is filled only where another "
        "stream reaches as far"}},
      {{Example("srt"), folder_ / "film.srt", "--input", folder_ / "film_1_Klingon.srt"},
       {"error 10021010: Refusing to write over the input: the export may write " + folder_ / "film_1_Klingon.srt" +
        " beside the output"}},
      // Only the first pass of a two-pass export with an encoded video stream keeps statistics.
      {{"env", "TMPDIR=" + folder_ / "absent", BinDir() / "kavrin-export", Example("avi"), "/dev/full", "--passes",
        "2"},
       {"kavrin-export: Can't write /dev/full: No space left on device"},
       "statistics"},
      {{profile("q.xml", R"(<Profile format="avi"><Video codec="mpeg4"/><Ext qmin="40" qmax="3"/></Profile>)"),
        folder_ / "out.avi", "--input", film},
       {"kavrin-export: stream 0 (video): qmin and or qmax are invalid, they must be 0 < min <= max"}},
      {{profile("height.xml", R"(<Profile format="mp4"><Video codec="h264" height="-1"/></Profile>)"),
        folder_ / "out.mp4", "--input", film},
       {"error 10021008: Can't open codec for encoding",
        "kavrin-export: stream 0 (video): Picture size 192x0 is invalid"}},
      {{mp4, "", "--input", film}, {"kavrin-export: OUTPUT: the name is empty"}, "", 2},
      {{mp4, film, "--input", film}, {"kavrin-export: OUTPUT: refusing to write over the input"}, "", 2},
      {{profile("two.xml", R"(<Profile format="lib_matroska"><Ext MultiStream="1"><StreamParams>
          <AudioParam AudioCodecName="flac"/><AudioParam AudioCodecName="flac"/></StreamParams></Ext></Profile>)"),
        folder_ / "out.mkv", "--input", film},
       {"kavrin-export: error 10021010: The profile needs 2 audio streams, and the input has 1"}},
  };
  for (auto each : cases) {
    SCOPED_TRACE(testing::PrintToString(each.command));
    if (each.command.front() != "env") each.command.insert(each.command.begin(), BinDir() / "kavrin-export");
    const CommandResult result = RunCommand(each.command);
    EXPECT_EQ(result.exitCode, each.exitCode);
    for (const std::string& line : each.lines) {
      size_t said = 0;
      for (size_t at = result.err.find(line + "\n"); at != std::string::npos;
           at = result.err.find(line + "\n", at + 1)) {
        ++said;
      }
      EXPECT_EQ(said, 1U) << line << "\nin\n" << result.err;
    }
    if (!each.untrue.empty()) {
      EXPECT_THAT(result.err, testing::Not(HasSubstr(each.untrue)));
    }
  }
}

// The module's line stays as it is, and the host's own line after it says which name of the profile that was.
TEST_F(CommandTest, NamesTheCodecOrFormatThatTheModuleDoesNotKnow) {
  const std::string unknownCodec = "kavrin-export: error 10021010: Unknown codec\nkavrin-export: the unknown codec is ";
  const struct {
    std::string profile, error;
  } cases[] = {
      {R"(<Profile format="nope"><Video codec="mpeg4"/></Profile>)",
       "kavrin-export: error 10021010: Unknown output file format\n"
       "kavrin-export: the unknown output file format is \"nope\"\n"},
      {R"(<Profile format="avi"><Video codec="mpeg4x"/><Audio codec="pcm_s16le"/></Profile>)",
       unknownCodec + R"("mpeg4x" for stream 0 (video))" + "\n"},
      // FFmpeg's encoder of that name makes video.
      {R"(<Profile format="avi"><Video codec="mpeg4"/><Audio codec="h264"/></Profile>)",
       unknownCodec + R"("h264" for stream 1 (audio))" + "\n"},
      // Each may be one that the module knows by its own table.
      {R"(<Profile format="lib_matroska"><Ext MultiStream="1"><StreamParams>
            <VideoParam VideoCodecName="mpeg4x"/><AudioParam AudioCodecName="flacx"/></StreamParams></Ext></Profile>)",
       unknownCodec + R"(one of "mpeg4x" for stream 0 (video) and "flacx" for stream 1 (audio))" + "\n"},
      // A record without a name keeps the one that the profile had.
      {R"(<Profile format="lib_matroska"><Ext MultiStream="1"><StreamParams>
            <VideoParam/><AudioParam AudioCodecName="flac"/></StreamParams></Ext></Profile>)",
       unknownCodec + R"("" for stream 0 (video))" + "\n"},
  };
  for (const auto& each : cases) {
    const CommandResult result = Export({WriteProfile(each.profile), folder_ / "out"});
    EXPECT_EQ(result.exitCode, 1) << each.profile;
    EXPECT_EQ(result.err, each.error) << each.profile;
  }
}

// Without the OCR library the exporter has no "text" encoder, whatever FFmpeg has.
TEST_F(CommandTest, NamesTheOcrCodecWhenItsLibraryIsMissing) {
  fs::copy(BinDir(), folder_ / "bin");
  fs::remove(folder_ / "bin/libLumtide.so");
  std::ofstream(folder_ / "lines.srt") << "1\n00:00:00,100 --> 00:00:00,500\nHello\n";
  const std::string input = Ffmpeg("-f lavfi -i testsrc2=s=64x48:d=1 -i " + folder_ / "lines.srt", "in.mkv");
  const std::string profile = WriteProfile(R"(<Profile format="lib_matroska"><Ext MultiStream="1"><StreamParams>
      <VideoParam VideoCodecName="mpeg4"/><SubtitleParam SubtitleCodecName="text"/></StreamParams></Ext></Profile>)");

  const CommandResult result =
      RunCommand({folder_ / "bin/kavrin-export", profile, folder_ / "out.mkv", "--input", input});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "kavrin-export: error 10021010: Unknown codec\n"
            "kavrin-export: the unknown codec is \"text\" for stream 1 (subtitle)\n");
}

// No picture can keep such a rate, so nothing may be worked out from the time between two of them.
TEST_F(CommandTest, AFrameRateThatNoPictureKeepsIsAnError) {
  const std::string film = MakeFilm("in.mp4", "");
  for (const char* rate : {"0", "-25", "nan", "inf", "1e12"}) {
    SCOPED_TRACE(rate);
    const std::string profile = std::string(R"(<Profile format="mp4"><Video codec="h264" frameRate=")") + rate + R"("/>
                                               <Audio codec="aac"/></Profile>)";
    const CommandResult result = Export({WriteProfile(profile), folder_ / "out.mp4", "--input", film});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, testing::StartsWith("kavrin-export: error 10021"));
  }
}

TEST_F(CommandTest, ADamagedInputFailsTheExportButWhatWasReadPlays) {
  std::vector<std::pair<std::string, std::string>> cases;
  for (const char* name : {"cut.mp4", "cut.mkv"}) {
    const std::string input = MakeFilm(name, "-c:a aac -movflags faststart");
    fs::resize_file(input, fs::file_size(input) * 3 / 4);
    cases.emplace_back(input, Example("copy"));
  }
  cases.emplace_back(MakeFilm("noisy.mkv", "-c:v mpeg2video -q:v 2 -bsf:v noise=200"), WriteProfile(kSmallAvi));

  for (const auto& [input, profile] : cases) {
    const CommandResult result = Export({profile, folder_ / "out", "--input", input});
    EXPECT_EQ(result.exitCode, 1) << input;
    EXPECT_THAT(result.err, HasSubstr("The input is damaged"));
    EXPECT_GT(ReadMedia(folder_ / "out", Depth::Packets).Video().packets.size(), 20U) << input;
  }
}

// The demuxer reads the sample tables while it opens the file, and tells of a damaged one only in its log.
TEST_F(CommandTest, DamageMetWhileTheInputIsOpenedFailsTheExport) {
  const std::string input = MakeFilm("in.mp4", "");
  Bytes bytes = ReadFile(input);
  const auto find = [&](std::string_view name, Bytes::iterator from) {
    return std::search(from, bytes.end(), name.begin(), name.end());
  };
  // The sound's first chunk now claims 64 samples more than the table of sizes holds.
  const auto table = find("stsc", find("soun", bytes.begin()));
  ASSERT_NE(table, bytes.end());
  table[19] ^= 0x40;
  WriteFile(input, bytes);

  const CommandResult result = Export({Example("copy"), folder_ / "out.mp4", "--input", input});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("The input is damaged, so the output is not complete: wrong sample count"));
}

// A copy says what an encoding says. Otherwise the file would lack the stream, and nobody would be told.
TEST_F(CommandTest, AStreamWithoutPacketsFailsTheExportWhetherCopiedOrEncoded) {
  const struct {
    std::string dropped, error;
  } cases[] = {{"v", "error 10021011: The input's video has no pictures"},
               {"a", "error 10021011: The input's audio has no samples"}};
  for (const auto& each : cases) {
    const std::string input = MakeFilm("in.mkv", "-c:a aac -bsf:" + each.dropped + " noise=drop=1");
    for (const char* profile : {"copy", "mp4"}) {
      SCOPED_TRACE(std::string(profile) + " without " + each.dropped);
      const CommandResult result = Export({Example(profile), folder_ / "out.mp4", "--input", input});
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_THAT(result.err, HasSubstr(each.error));
    }
  }
}

TEST_F(CommandTest, WhatTheProfileLeavesOutComesFromTheInputWhateverItsPixelFormat) {
  const std::string profile =
      WriteProfile(R"(<Profile format="nut"><Video codec="ffv1"/><Audio codec="pcm_s16le"/></Profile>)");
  for (const std::string coding : {"ffv1 -pix_fmt yuv420p10le", "mjpeg -q:v 1", "rawvideo -pix_fmt bgr24"}) {
    SCOPED_TRACE(coding);
    const std::string input = MakeFilm("in.nut", "-aspect 2:1 -ar 32000 -ac 1 -c:a pcm_s16le -c:v " + coding, 10);
    ASSERT_TRUE(Exports(profile, folder_ / "out.nut", input));

    const MediaFile expected = ReadMedia(Ffmpeg("-i " + input + " -c:a copy -c:v ffv1 -pix_fmt yuv420p", "ref.nut"));
    const MediaFile file = ReadMedia(folder_ / "out.nut");
    ASSERT_EQ(file.Video().pictures.size(), 20U);
    EXPECT_GT(Psnr(file.Video().pictures[7], expected.Video().pictures[7]), 38);
    EXPECT_DOUBLE_EQ(file.Video().frameRate, 10);
    EXPECT_EQ(file.Video().sampleAspect, std::pair(3, 2));
    EXPECT_GT(Snr(expected.Audio().sound, file.Audio().sound), 100);
  }
}

struct ExampleCase {
  std::string name;
  std::vector<std::string> codecs;
};

class ExampleTest : public CommandTest, public testing::WithParamInterface<ExampleCase> {};

TEST_P(ExampleTest, GivesAWholeFilm) {
  // MP4 has no place for FLAC.
  const std::string input = GetParam().name == "copy" ? MakeFilm("in.mp4", "") : MakeSubtitledFilm();
  ASSERT_TRUE(Exports(Example(GetParam().name), folder_ / "out", input));

  const MediaFile file = ReadMedia(folder_ / "out");
  std::vector<std::string> codecs;
  for (const Stream& stream : file.streams) {
    if (stream.kind != Quenta::MediaType::None) codecs.push_back(stream.codec);
    if (stream.kind == Quenta::MediaType::Video) {
      EXPECT_EQ(stream.pictures.size(), 50U);
    } else if (stream.kind == Quenta::MediaType::Audio) {
      EXPECT_NEAR(stream.sound.Seconds(), 2.05, 0.051);
      EXPECT_NEAR(BeepTime(stream.sound), 1.02, 0.021) << "after an encoder's delay";
    }
  }
  EXPECT_THAT(codecs, testing::UnorderedElementsAreArray(GetParam().codecs));
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest,
                         testing::Values(ExampleCase{"mp4", {"h264", "aac"}}, ExampleCase{"avi", {"mpeg4", "mp3"}},
                                         ExampleCase{"dvd", {"mpeg2video", "ac3"}},
                                         ExampleCase{"apple-tv", {"h264", "aac", "ac3"}},
                                         ExampleCase{"audio-only", {"flac"}}, ExampleCase{"webm", {"vp8", "vorbis"}},
                                         ExampleCase{"copy", {"h264", "aac"}},
                                         ExampleCase{"multi-stream", {"h264", "flac", "flac"}},
                                         ExampleCase{"dvd-subtitles", {"h264", "aac", "dvd_subtitle"}},
                                         ExampleCase{"dvb-subtitles", {"mpeg2video", "mp2", "dvb_subtitle"}}),
                         [](const auto& each) {
                           std::string name = each.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Each stream that is decoded and encoded runs on threads of its own, beside the streams that are copied or whose
// subtitles are encoded. The exporter interleaves by time, so which thread gets there first must not show in the file.
TEST_F(CommandTest, StreamsWrittenSideBySideGiveTheSameFileEveryTime) {
  const std::string input = MakeSubtitledFilm();
  const auto bytesOf = [](const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
  };
  for (const char* example : {"multi-stream", "dvd-subtitles", "apple-tv"}) {
    SCOPED_TRACE(example);
    ASSERT_TRUE(Exports(Example(example), folder_ / "first", input));
    ASSERT_TRUE(Exports(Example(example), folder_ / "second", input));
    EXPECT_TRUE(bytesOf(folder_ / "first") == bytesOf(folder_ / "second"));
    EXPECT_EQ(ReadMedia(folder_ / "second").Video().pictures.size(), 50U);
  }
}

// What ffprobe and the ffmpeg command say of the whole file, which is nothing for a sound one.
std::string Complaints(const std::string& file) {
  const CommandResult probe = RunCommand({"ffprobe", "-v", "error", file});
  const CommandResult decoding = RunCommand({"ffmpeg", "-v", "error", "-i", file, "-f", "null", "-"});
  return probe.err + decoding.err + (probe.exitCode == 0 && decoding.exitCode == 0 ? "" : "exit code is not 0");
}

// The statistics would land in the file, over its first bytes.
TEST_F(CommandTest, WhereTheFileGoesToTheStandardOutputNothingElseGoesThere) {
  const std::string input = MakeFilm("in.mp4", "");
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    const CommandResult result = Export({Example("mp4"), name, "--input", input});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    WriteFile(folder_ / "out.mp4", Bytes(result.out.begin(), result.out.end()));
    EXPECT_EQ(Complaints(folder_ / "out.mp4"), "");
    EXPECT_THAT(result.err, HasSubstr("Stream 0: video, h264, "));
  }
  EXPECT_EQ(ReadMedia(folder_ / "out.mp4").Video().pictures.size(), 50U);
}

// A descriptor that the shell opened is written from where it stands, and what it already holds stays. What the
// command opens is checked again once it is open, and locked.
TEST_F(CommandTest, WritesItsOutputWhereTheUserPointedIt) {
  const std::string input = MakeFilm("in.mp4", "");
  const Bytes film = ReadFile(input);
  const std::string ts = WriteProfile(R"(<Profile format="mpegts"><Video/><Audio/><Ext remux="1"/></Profile>)");
  const std::string mp4 = Example("mp4");
  const std::string header = "HEADER\n";
  const struct {
    std::string script;  // run by bash in the test's folder, where $X is kavrin-export
    std::string file;    // that the user cares about
    std::string kept;    // what it held before, which must still be there
    int exitCode;
    std::string line;   // said on standard error
    bool plays = true;  // what follows what was kept is a whole film
  } cases[] = {
      {"\"$X\" " + ts + " /dev/stdout --input in.mp4 >> old.ts", "old.ts", "old\n", 0, ""},
      {"{ printf '" + header + "'; \"$X\" " + mp4 + " /dev/stdout --input in.mp4; } > joined.mp4", "joined.mp4", header,
       0, ""},
      {"{ printf '" + header + "' >&5; \"$X\" " + mp4 + " /dev/fd/5 --input in.mp4; } 5> joined.mp4", "joined.mp4",
       header, 0, ""},
      {"\"$X\" " + mp4 + " /dev/stdout --input in.mp4 >> old.mp4", "old.mp4", "old\n", 1, "cannot seek", false},
      {"set -o pipefail; \"$X\" " + mp4 + " /dev/stdout --input in.mp4 | cat > piped.mp4", "piped.mp4", "", 1,
       "cannot seek", false},
      // Descriptor 3 is not open when the command starts, and the input would take it.
      {"exec 3<&-; \"$X\" " + mp4 + " /proc/self/fd/3 --input in.mp4", "in.mp4", "", 2,
       "kavrin-export: OUTPUT: descriptor 3 is not open", false},
      {"exec 3<&-; \"$X\" " + mp4 + " /dev/fd/3 --input in.mp4", "in.mp4", "", 2,
       "kavrin-export: OUTPUT: descriptor 3 is not open", false},
      {"\"$X\" " + mp4 + " /dev/fd/3 --input in.mp4 3<in.mp4", "in.mp4", "", 2,
       "kavrin-export: OUTPUT: refusing to write over the input", false},
      {"\"$X\" " + Example("srt") + " /proc/self/fd/1 --input in.mp4 >> old.srt", "old.srt", "old\n", 2,
       "kavrin-export: OUTPUT: ", false},
      {"flock old.mp4 \"$X\" " + mp4 + " old.mp4 --input in.mp4", "old.mp4", "old\n", 1,
       "another program is writing it", false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.script);
    for (const char* old : {"old.ts", "old.mp4", "old.srt"}) std::ofstream(folder_ / old) << "old\n";
    WriteFile(input, film);
    const CommandResult result = RunCommand({"env", "X=" + (BinDir() / "kavrin-export").string(), "bash", "-c",
                                             "cd " + folder_.Path().string() + " && " + each.script});
    EXPECT_EQ(result.exitCode, each.exitCode) << result.err;
    EXPECT_THAT(result.err, HasSubstr(each.line));

    const Bytes written = ReadFile(folder_ / each.file);
    const Bytes kept = each.file == "in.mp4" ? film : Bytes(each.kept.begin(), each.kept.end());
    ASSERT_GE(written.size(), kept.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), written.begin())) << "what was there stays";
    if (each.exitCode == 2) {
      EXPECT_EQ(written.size(), kept.size()) << "nothing is written";
    }
    if (!each.plays) continue;
    WriteFile(folder_ / "rest", Bytes(written.begin() + static_cast<ptrdiff_t>(kept.size()), written.end()));
    EXPECT_EQ(Complaints(folder_ / "rest"), "");
    EXPECT_EQ(ReadMedia(folder_ / "rest").Video().pictures.size(), 50U);
  }
}

// A playlist or a numbered sequence of pictures names the files that are read. They open as FFmpeg's own file protocol
// lets what a file names open: local files only, never the network. A file is read as that file, even where its name
// would also be that of a sequence.
TEST_F(CommandTest, AnInputThatNamesOtherFilesOpensOnlyLocalOnes) {
  // It is never accepted, so whatever connects stays in its queue and is counted there.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const auto connections = [&] {
    int count = 0;
    for (int peer = -1; (peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++count) close(peer);
    return count;
  };

  const std::string local = Ffmpeg(
      "-f lavfi -i testsrc2=s=160x90:r=25:d=3 -c:v libx264 -g 25 -f hls -hls_time 1 -hls_list_size 0 "
      "-hls_segment_filename " +
          folder_ / "seg%d.ts",
      "local.m3u8");
  std::ofstream(folder_ / "remote.m3u8") << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nhttp://127.0.0.1:"
                                         << ntohs(address.sin_port) << "/seg0.ts\n#EXT-X-ENDLIST\n";
  Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=25:d=2", "img%03d.png");
  Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=25:d=2", "img%03d.jpg");
  fs::copy(folder_ / "img001.png", folder_ / "one%03d.png");
  const std::string profile = WriteProfile(R"(<Profile format="mp4"><Video codec="h264"/></Profile>)");
  const std::string output = folder_ / "old.mp4";
  const Bytes old = {'o', 'l', 'd'};
  const struct {
    std::string input, passes;
    size_t pictures;  // none where the export fails
  } cases[] = {
      {folder_ / "remote.m3u8", "1", 0},  {local, "1", 75},
      {folder_ / "img%03d.png", "1", 50}, {folder_ / "img%03d.jpg", "2", 50},
      {folder_ / "one%03d.png", "1", 1},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.input + " in " + each.passes);
    WriteFile(output, old);
    // An export that waits for an answer is ended.
    const CommandResult result = RunCommand(
        {"timeout", "20", BinDir() / "kavrin-export", profile, output, "--input", each.input, "--passes", each.passes});
    EXPECT_EQ(connections(), 0);
    if (each.pictures == 0) {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_THAT(result.err, testing::StartsWith("kavrin-export: error 10021013: Can't read "));
      EXPECT_TRUE(ReadFile(output) == old) << "the old output is kept";
      continue;
    }
    EXPECT_EQ(result.exitCode, 0) << result.err;
    if (result.exitCode == 0) {
      EXPECT_EQ(ReadMedia(output).Video().pictures.size(), each.pictures);
    }
  }
  close(listener);
}

// Each of them would fail only after a pass had run, or write where nobody meant it to. None may cost the old output.
TEST_F(CommandTest, RefusesAtOnceWhatCannotWork) {
  MakeFilm("in.mp4", "");
  MakeFilm("in.mkv", "");
  const std::string mp4 = Example("mp4");
  fs::create_directory(folder_ / "folder");
  const struct {
    std::string script;  // run by bash in the test's folder, where $X is kavrin-export
    int exitCode;
    std::string line;  // said on standard error
  } cases[] = {
      // The first pass would read all of it.
      {"cat in.mkv | \"$X\" " + mp4 + " old.mp4 --input /dev/stdin --passes 2", 2,
       "kavrin-export: --input: /dev/stdin is a pipe, which can be read only once, so it can't give two passes\n"},
      // A file on the standard input is read from its start by each pass.
      {"\"$X\" " + mp4 + " old.mp4 --input /dev/stdin --passes 2 < in.mp4", 0, ""},
      {"exec 7>&-; \"$X\" " + mp4 + " /dev/fd/7 --input in.mp4", 2,
       "kavrin-export: OUTPUT: descriptor 7 is not open\n"},
      {"\"$X\" " + mp4 + " /dev/stdout --input in.mp4 >&-", 2, "kavrin-export: OUTPUT: descriptor 1 is not open\n"},
      {"\"$X\" " + mp4 + " folder --input in.mp4 --passes 2", 2, "kavrin-export: OUTPUT: folder is a folder\n"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.script);
    std::ofstream(folder_ / "old.mp4") << "old\n";
    const std::vector<std::string> before = folder_.List();
    const CommandResult result = RunCommand({"env", "X=" + (BinDir() / "kavrin-export").string(), "bash", "-c",
                                             "cd " + folder_.Path().string() + " && " + each.script});
    EXPECT_EQ(result.exitCode, each.exitCode) << result.err;
    EXPECT_THAT(result.err, HasSubstr(each.line));
    if (each.exitCode == 0) {
      EXPECT_EQ(ReadMedia(folder_ / "old.mp4").Video().pictures.size(), 50U);
      continue;
    }
    EXPECT_TRUE(ReadFile(folder_ / "old.mp4") == Bytes({'o', 'l', 'd', '\n'})) << "the old output is kept";
    EXPECT_EQ(folder_.List(), before) << "nothing is made";
    EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
  }
}

// kavrin-export as a process beside the test.
class Running : public CommandTest {
 protected:
  // One that is still running is killed.
  void TearDown() override {
    if (child_ == 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }

  // Runs kavrin-export beside the test, with TMPDIR in the test's folder and the signals at their defaults. Its
  // standard output goes to `out`, or nowhere.
  void Start(const std::vector<std::string>& arguments, int out = -1) {
    std::vector<std::string> words = {BinDir() / "kavrin-export"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string temporary = "TMPDIR=" + temporary_.string();
    std::vector<char*> environment = {temporary.data()};
    for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
    environment.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (out < 0) {
      posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
      posix_spawn_file_actions_adddup2(&files, out, STDOUT_FILENO);
    }
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errFile_.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int each : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, each);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawn(&child_, argv[0], &files, &attributes, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), argv[0]);
  }

  // Its status, or nothing if it is still running by then.
  std::optional<int> WaitUpTo(std::chrono::milliseconds longest) {
    const auto end = std::chrono::steady_clock::now() + longest;
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    child_ = 0;
    return status;
  }

  // Whether a name in TMPDIR holds `part`. The encoder's statistics are named after the exporter's ".log" file, and
  // TSan's runtime makes files of its own there for a moment.
  bool TemporaryHolds(std::string_view part) const {
    std::error_code gone;
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary_, gone)) {
      if (entry.path().filename().string().find(part) != std::string::npos) return true;
    }
    return false;
  }

  // What is left in TMPDIR.
  std::vector<std::string> Left() const {
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary_)) left.push_back(entry.path().filename());
    return left;
  }

  // Whether a thread of the command waits in the kernel where `wait` says, such as "pipe_write", which some kernels
  // call "anon_pipe_write".
  bool AnyThreadWaitsIn(const std::string& wait) const {
    std::error_code gone;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(child_) + "/task", gone)) {
      std::ifstream wchan(task.path() / "wchan");
      std::string where;
      if (std::getline(wchan, where) && where.ends_with(wait)) return true;
    }
    return false;
  }

  std::string Err() const {
    const Bytes err = ReadFile(errFile_);
    return {err.begin(), err.end()};
  }

  pid_t child_ = 0;
  const fs::path temporary_ = folder_ / "tmp";
  const std::string errFile_ = folder_ / "err";
};

class Signalled : public Running, public testing::WithParamInterface<int> {};

// The first of two passes leaves the encoder's statistics in TMPDIR, which only the exporter's Close removes.
TEST_P(Signalled, InTheFirstPassTheExportEndsAtOnceAndLeavesNothingBehind) {
  fs::create_directory(temporary_);
  Start({Example("mp4"), folder_ / "out.mp4", "--passes", "2", "--threads", "1"});
  for (int waited = 0; !TemporaryHolds(".log") && waited < 30000; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(TemporaryHolds(".log")) << "the first pass has begun";
  kill(child_, GetParam());

  const std::optional<int> status = WaitUpTo(std::chrono::seconds(2));
  ASSERT_TRUE(status) << "the host is still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
  EXPECT_THAT(Left(), testing::IsEmpty());
  EXPECT_THAT(Err(), HasSubstr("Stopped by SIG" + std::string(sigabbrev_np(GetParam()))));
}

INSTANTIATE_TEST_SUITE_P(Each, Signalled, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& each) { return std::string(sigabbrev_np(each.param)); });

// The second pass opens the input again, and a FIFO keeps it waiting there until something writes to it.
TEST_F(Running, ASignalWhileTheInputIsAwaitedEndsTheExportAtOnce) {
  fs::create_directory(temporary_);
  const Bytes film = ReadFile(MakeFilm("in.mkv", ""));
  const std::string fifo = folder_ / "in.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Start({Example("mp4"), folder_ / "out.mp4", "--input", fifo, "--passes", "2", "--threads", "1"});

  // Written only once the command reads, so that a command that failed keeps nothing waiting.
  int writer = -1;
  for (int waited = 0; writer < 0 && waited < 30000; waited += 5) {
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(writer, 0) << "the command opens its input";
  fcntl(writer, F_SETFL, 0);
  ASSERT_EQ(write(writer, film.data(), film.size()), static_cast<ssize_t>(film.size()));
  close(writer);

  const auto waitsForAWriter = [&] {
    std::ifstream wchan("/proc/" + std::to_string(child_) + "/wchan");
    std::string where;
    return std::getline(wchan, where) && where == "wait_for_partner";
  };
  for (int waited = 0; !waitsForAWriter() && waited < 30000; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(waitsForAWriter()) << "the second pass opens the input again";
  kill(child_, SIGINT);

  const std::optional<int> status = WaitUpTo(std::chrono::seconds(2));
  ASSERT_TRUE(status) << "the host is still waiting";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
  EXPECT_THAT(Left(), testing::IsEmpty());
  EXPECT_THAT(Err(), HasSubstr("Stopped by SIGINT"));
}

// The statistics of the first pass are in TMPDIR when the reader goes away in the second.
TEST_F(Running, AReaderThatGoesAwayEndsTheExportWithOneLine) {
  fs::create_directory(temporary_);
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  Start({Example("mp4"), "/dev/stdout", "--passes", "2"}, pipeEnds[1]);
  close(pipeEnds[1]);
  char head[1000];
  for (size_t taken = 0; taken < sizeof head;) {
    const ssize_t read = ::read(pipeEnds[0], head + taken, sizeof head - taken);
    ASSERT_GT(read, 0) << "the file is written";
    taken += static_cast<size_t>(read);
  }
  close(pipeEnds[0]);

  const std::optional<int> status = WaitUpTo(std::chrono::seconds(60));
  ASSERT_TRUE(status) << "the host is still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
  EXPECT_THAT(Left(), testing::IsEmpty());
  const std::string err = Err();
  EXPECT_THAT(err, testing::StartsWith("kavrin-export: error 10021013: "));
  EXPECT_THAT(err, HasSubstr("reader"));
  EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
}

// The output waits: for a FIFO to get a reader, or for a pipe whose reader has stopped reading, and the exporter's
// queue to the file waits for it in turn. A stop ends the export all the same, through the exporter.
TEST_F(Running, AStopWhileTheOutputWaitsEndsTheExportAtOnce) {
  const struct {
    std::string name;
    bool fifo;           // else a pipe that nobody reads
    std::string waitIn;  // the kernel's name for the wait
  } cases[] = {{"a FIFO without a reader", true, "wait_for_partner"}, {"a full pipe", false, "pipe_write"}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    fs::remove_all(temporary_);
    fs::create_directory(temporary_);
    fs::remove(errFile_);
    const std::string fifo = folder_ / "out.fifo";
    int pipeEnds[2] = {-1, -1};
    if (each.fifo) {
      fs::remove(fifo);
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      Start({Example("mp4"), fifo, "--passes", "2", "--threads", "1"});
    } else {
      ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
      Start({Example("mp4"), "/dev/stdout", "--passes", "2", "--threads", "1"}, pipeEnds[1]);
      close(pipeEnds[1]);
    }
    for (int waited = 0; !AnyThreadWaitsIn(each.waitIn) && waited < 30000; waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(AnyThreadWaitsIn(each.waitIn)) << "the output waits";
    kill(child_, SIGTERM);

    const std::optional<int> status = WaitUpTo(std::chrono::seconds(1));
    if (pipeEnds[0] >= 0) close(pipeEnds[0]);
    ASSERT_TRUE(status) << "the host is still waiting";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    EXPECT_THAT(Left(), testing::IsEmpty());
    EXPECT_THAT(Err(), HasSubstr("Stopped by SIGTERM"));
  }
}

// x264 keeps its statistics under a name ending in ".temp" until the first pass closes it, so a link re-pointed while
// the command is held there is re-pointed between the passes.
TEST_F(Running, AnInputThatChangesBetweenThePassesEndsTheExportAndKeepsTheOldOutput) {
  const std::string first = Ffmpeg("-f lavfi -i testsrc2=s=320x180:d=4:r=25 -c:v libx264 -preset ultrafast", "a.mp4");
  const std::string second = MakeFilm("b.mp4", "-an");
  const std::string sequence = Ffmpeg("-i " + first, "img%03d.png");
  const std::string link = folder_ / "link.mp4";
  const std::string output = folder_ / "out.mp4";
  const Bytes old = {'o', 'l', 'd'};
  const auto inFirstPass = [&] { return TemporaryHolds(".temp"); };
  const struct {
    std::string name;
    std::function<void()> change;
    std::string words;  // on what changed
    std::string input;
  } cases[] = {
      {"re-pointed", [&] { fs::remove(link), fs::create_symlink(second, link); },
       link + ": its name leads to another file now", link},
      {"re-pointed at the output", [&] { fs::remove(link), fs::create_symlink(output, link); },
       link + ": its name leads to another file now", link},
      {"grown", [&] { std::ofstream(first, std::ios::app) << "more"; }, link + ": its size went from ", link},
      // Its bytes are the same, and nothing tells that.
      {"touched", [&] { fs::last_write_time(first, fs::last_write_time(first) + std::chrono::seconds(1)); },
       link + ": its time of last change moved", link},
      {"a sequence that lost a picture", [&] { fs::remove(folder_ / "img100.png"); },
       sequence + ": it named the 100 files from " + folder_ / "img001.png" + " to " + folder_ / "img100.png" +
           ", and names the 99 files from " + folder_ / "img001.png" + " to " + folder_ / "img099.png" + " now",
       sequence},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    fs::remove_all(temporary_);
    fs::create_directory(temporary_);
    fs::remove(errFile_);
    fs::remove(link);
    fs::create_symlink(first, link);
    WriteFile(output, old);
    Start({WriteProfile(R"(<Profile format="mp4"><Video codec="h264" bitrate="2500"/></Profile>)"), output, "--input",
           each.input, "--passes", "2", "--threads", "1"});
    for (int waited = 0; !inFirstPass() && waited < 30000; waited += 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child_, SIGSTOP);
    ASSERT_TRUE(inFirstPass()) << "held in the first pass";
    each.change();
    kill(child_, SIGCONT);

    const std::optional<int> status = WaitUpTo(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the host is still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    const std::string err = Err();
    EXPECT_THAT(err, testing::StartsWith("kavrin-export: error "));
    EXPECT_THAT(err, HasSubstr("changed"));
    EXPECT_THAT(err, HasSubstr(each.words));
    EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
    EXPECT_TRUE(ReadFile(output) == old) << "the old output is kept";
    EXPECT_THAT(Left(), testing::IsEmpty());
  }
}

// An export that is known to fail before it first writes leaves the old output as it was: a stop, which makes the
// encoders give what they hold, and damage, whether met in a first pass of two or before one pass writes.
TEST_F(Running, AnExportKnownToFailBeforeItWritesKeepsTheOldOutput) {
  const std::string film = Ffmpeg("-f lavfi -i testsrc2=s=320x240:r=25:d=8 -c:v libx264 -preset ultrafast", "film.mkv");
  const std::string indexFirst = Ffmpeg("-i " + film + " -c copy -movflags faststart", "half.mp4");
  fs::resize_file(indexFirst, fs::file_size(indexFirst) / 2);
  const std::string ts = Ffmpeg("-i " + film + " -c copy", "cut.ts");
  fs::resize_file(ts, 300 << 10);
  const std::string fifo = folder_ / "in.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Neither of them writes when its header does.
  const std::string webm = R"(<Profile format="webm"><Video codec="libvpx" bitrate="200"/></Profile>)";
  const std::string mpegTs = R"(<Profile format="mpegts"><Video codec="mpeg2video" bitrate="200"/></Profile>)";
  const std::string damaged = "kavrin-export: error 10021013: The input is damaged, so the output is not complete: ";
  const struct {
    std::string name, profile;
    std::vector<std::string> arguments;
    std::string line;      // said once
    bool stopped = false;  // while it waits for the rest of its input, which the test writes
  } cases[] = {
      {"a stop", webm, {"--input", fifo}, "kavrin-export: error 10021008: Stopped by SIGTERM", true},
      {"damage in the first pass",
       R"(<Profile format="mp4"><Video codec="h264"/></Profile>)",
       {"--input", indexFirst, "--passes", "2"},
       damaged},
      {"damage before one pass writes", mpegTs, {"--input", ts}, damaged},
  };
  const std::string output = folder_ / "old.out";
  const Bytes old = {'o', 'l', 'd'};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    fs::remove_all(temporary_);
    fs::create_directory(temporary_);
    fs::remove(errFile_);
    WriteFile(output, old);
    std::vector<std::string> arguments = {WriteProfile(each.profile), output, "--threads", "1"};
    arguments.insert(arguments.end(), each.arguments.begin(), each.arguments.end());
    Start(arguments);
    int writer = -1;
    if (each.stopped) {
      for (int waited = 0; writer < 0 && waited < 30000; waited += 5) {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_GE(writer, 0) << "the command opens its input";
      fcntl(writer, F_SETFL, 0);
      // A second of the film, and the command waits for the rest.
      const Bytes bytes = ReadFile(film);
      ASSERT_EQ(write(writer, bytes.data(), bytes.size() / 8), static_cast<ssize_t>(bytes.size() / 8));
      for (int waited = 0; !AnyThreadWaitsIn("pipe_read") && waited < 30000; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_TRUE(AnyThreadWaitsIn("pipe_read")) << "the command waits for its input";
      ASSERT_TRUE(ReadFile(output) == old) << "nothing is written yet";
      kill(child_, SIGTERM);
    }

    const std::optional<int> status = WaitUpTo(std::chrono::seconds(60));
    if (writer >= 0) close(writer);
    ASSERT_TRUE(status) << "the host is still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    const std::string err = Err();
    EXPECT_THAT(err, testing::StartsWith(each.line));
    EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
    EXPECT_TRUE(ReadFile(output) == old) << "the old output is kept";
    EXPECT_THAT(Left(), testing::IsEmpty());
  }
}

// Through a pipe, an MP4 whose index follows its pictures gives the index and then nothing, since the pipe cannot go
// back. With the index first, it plays.
TEST_F(CommandTest, AnInputThatYieldsNothingFailsBeforeTheOutputIsMade) {
  const std::string profile = WriteProfile(R"(<Profile format="mp4"><Video codec="h264"/></Profile>)");
  const std::string output = folder_ / "keep.mp4";
  const Bytes old = {'o', 'l', 'd'};
  // More than a pipe and the demuxer hold at once.
  const std::string film = "-f lavfi -i testsrc2=s=320x240:r=25:d=5 -c:v libx264";
  const struct {
    std::string input;
    int exitCode;
    std::string line;
  } cases[] = {
      {Ffmpeg(film, "index-last.mp4"), 1, "partial file"},
      {Ffmpeg(film + " -movflags faststart", "index-first.mp4"), 0, ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.input);
    WriteFile(output, old);
    const CommandResult result = RunCommand({"bash", "-c",
                                             "cat " + each.input + " | " + (BinDir() / "kavrin-export").string() + " " +
                                                 profile + " " + output + " --input /dev/stdin"});
    EXPECT_EQ(result.exitCode, each.exitCode) << result.err;
    if (each.exitCode == 0) {
      EXPECT_EQ(ReadMedia(output).Video().pictures.size(), 125U);
      continue;
    }
    EXPECT_THAT(result.err, HasSubstr(each.line));
    EXPECT_THAT(result.err, testing::Not(HasSubstr("has no pictures")));
    EXPECT_TRUE(ReadFile(output) == old) << "the old output is kept";
  }
}

// x264 names in the file the number of threads that it was given.
TEST_F(CommandTest, TakesByDefaultOneThreadForEachCoreThatItMayUse) {
  const std::string input = MakeFilm("in.mp4", "");
  const CommandResult result = RunCommand(
      {"taskset", "-c", "0-2", BinDir() / "kavrin-export", Example("mp4"), folder_ / "out.mp4", "--input", input});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const Bytes file = ReadFile(folder_ / "out.mp4");
  EXPECT_THAT(std::string(file.begin(), file.end()), HasSubstr(" threads=3 "));
}

TEST_F(CommandTest, TheMinimalHostExportsItsFade) {
  // FFmpeg is unloaded along with the module here, and the libraries behind it leak their start-up tables when it is.
  const CommandResult result = RunCommand(
      {"env", "LSAN_OPTIONS=detect_leaks=0", KAVRIN_MINIMAL_HOST, BinDir() / "libkavrin.so", folder_ / "fade.mp4"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const MediaFile file = ReadMedia(folder_ / "fade.mp4");
  ASSERT_EQ(file.Video().pictures.size(), 100U);
  EXPECT_LT(MeanLuma(file.Video().pictures.front()), 20);
  EXPECT_GT(MeanLuma(file.Video().pictures.back()), 230);
}

}  // namespace
}  // namespace Testing
