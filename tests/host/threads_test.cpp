// Each decoded stream is decoded and written on threads of its own. Whichever stream fails, and wherever the others
// are, the export must end with the first failure and nothing else.
#include <gmock/gmock.h>

#include <future>
#include <sstream>

#include "inputs.h"

namespace Testing {
namespace {

using testing::HasSubstr;
using FeedThreadsTest = CommandTest;

// The exporter takes no sound in this format. It starts late, so that the other streams are well under way.
constexpr const char* kLateS64 = "asetpts=PTS+3/TB,aformat=s64";
constexpr const char* kS64Refused = "Can't take sound in s64";
constexpr const char* kNoise = "-bsf:v noise=200";
constexpr const char* kDamaged = "The input is damaged";
// The module names it as a failed write, and the host says why.
constexpr const char* kFullDisk = "No space left on device";

struct Case {
  std::string input, output, error;
};

// Runs every case this often, a few at a time, so that the threads meet in ever other places. Runs at once write files
// of their own, since a file that another export writes is refused.
void ExpectEveryRunFails(const std::string& profile, const Case& each) {
  constexpr int kRuns = 8;
  constexpr int kAtOnce = 4;
  for (int started = 0; started < kRuns; started += kAtOnce) {
    std::vector<std::future<CommandResult>> runs;
    for (int i = 0; i < kAtOnce; ++i) {
      std::filesystem::path output = each.output;
      if (output != "/dev/full")
        output.replace_filename(output.stem().string() + "-" + std::to_string(i) + output.extension().string());
      const std::vector<std::string> command = {
          BinDir() / "kavrin-export", profile, output, "--input", each.input, "--threads", "1"};
      runs.push_back(std::async(std::launch::async, RunCommand, command));
    }
    for (std::future<CommandResult>& run : runs) {
      const CommandResult result = run.get();
      EXPECT_EQ(result.exitCode, 1) << result.err;
      EXPECT_THAT(result.err, testing::StartsWith("kavrin-export: error "));
      EXPECT_THAT(result.err, HasSubstr(each.error));
      // A sanitizer's report, or the runtime's word on a broken heap, would come on lines of their own.
      std::istringstream lines(result.err);
      for (std::string line; std::getline(lines, line);) EXPECT_THAT(line, testing::StartsWith("kavrin-export: "));
    }
  }
}

TEST_F(FeedThreadsTest, EitherOfTwoStreamsFailingEndsTheExportWithItsMessage) {
  // Large pictures keep the video's threads busy when the sound fails.
  const std::string film = "-f lavfi -i testsrc2=s=1920x1080:r=25:d=4 -f lavfi -i sine=d=4 -c:v mpeg2video -q:v 4 ";
  const Case cases[] = {
      {Ffmpeg(film + "-af " + kLateS64 + " -c:a pcm_s64le -f nut", "late-s64.nut"), folder_ / "out.mp4", kS64Refused},
      {Ffmpeg(film + kNoise + " -c:a pcm_s16le -f nut", "noisy.nut"), folder_ / "out.mp4", kDamaged},
      {Ffmpeg(film + "-c:a pcm_s16le -f nut", "film.nut"), "/dev/full", kFullDisk},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.input + " " + each.error);
    ExpectEveryRunFails(Example("mp4"), each);
  }
}

TEST_F(FeedThreadsTest, AnyOfThreeStreamsFailingEndsTheExportWithItsMessage) {
  const std::string profile = WriteProfile(R"(<Profile format="lib_matroska"><Ext MultiStream="1"><StreamParams>
      <VideoParam VideoCodecName="mpeg4" FrameRate="25" VideoBitrate="500"/>
      <AudioParam AudioCodecName="flac"/><AudioParam AudioCodecName="flac"/></StreamParams></Ext></Profile>)");
  const std::string film =
      "-f lavfi -i testsrc2=s=320x240:r=25:d=4 -f lavfi -i sine=d=4 -f lavfi -i sine=f=880:d=4 -map 0 -map 1 -map 2 "
      "-c:v mpeg2video -c:a pcm_s16le ";
  const Case cases[] = {
      {Ffmpeg(film + kNoise + " -f nut", "noisy.nut"), folder_ / "out.mkv", kDamaged},
      {Ffmpeg(film + "-filter:a:0 " + kLateS64 + " -c:a:0 pcm_s64le -f nut", "first-s64.nut"), folder_ / "out.mkv",
       kS64Refused},
      {Ffmpeg(film + "-filter:a:1 " + kLateS64 + " -c:a:1 pcm_s64le -f nut", "second-s64.nut"), folder_ / "out.mkv",
       kS64Refused},
      {Ffmpeg(film + "-f nut", "film.nut"), "/dev/full", kFullDisk},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.input + " " + each.error);
    ExpectEveryRunFails(profile, each);
  }
}

// A gap is filled, so one picture a million seconds out of place would keep the export busy for ever. Neither the
// pictures around it nor the sound go there.
TEST_F(FeedThreadsTest, OneAbsurdTimeEndsTheExportAtOnceAndIsNamed) {
  const std::string film =
      Ffmpeg("-f lavfi -i testsrc2=s=640x360:r=25:d=4 -f lavfi -i sine=d=4 -c:v libx264 -bf 0 -c:a aac", "film.mkv");
  const std::string absurd =
      Ffmpeg("-i " + film + " -c copy -bsf:v setts=ts=if(eq(N\\,60)\\,TS+1000000000\\,TS)", "absurd.mkv");

  // Cut short, the export would end with the exit code of timeout instead.
  const CommandResult result =
      RunCommand({"timeout", "60", BinDir() / "kavrin-export", Example("mp4"), folder_ / "out.mp4", "--input", absurd});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr("The input is damaged: its video jumps 1000000 s ahead"));
}

}  // namespace
}  // namespace Testing
