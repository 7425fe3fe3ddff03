// The module as a library: what it exports, how it loads, and that it keeps quiet.
#include <dlfcn.h>

#include <sstream>

#include "fixture.h"

// x265 leaks its own copy of its settings.
KAVRIN_EXPORT const char* __lsan_default_suppressions() { return "leak:libx265.so"; }

namespace Testing {
namespace {

using Module = ExportTest;

// With -j nm prints bare names, one to a line, so splitting on whitespace gives one entry per
// symbol. A run that prints nothing gives an empty list, which fails the exact match in the test
// below.
std::vector<std::string> ExportedSymbols(const std::string& library) {
  std::istringstream lines(RunCommand({"nm", "-D", "--defined-only", "-j", BinDir() / library}).out);
  return {std::istream_iterator<std::string>(lines), {}};
}

TEST_F(Module, ExportsItsEntriesAndNothingElse) {
  // ElementsAre wants the full list in order, so one stray export fails it. The names stand
  // alphabetically because nm sorts its output by name.
  EXPECT_THAT(ExportedSymbols("libkavrin.so"), testing::ElementsAre("CreateExporter", "CreateVideoEncoder"));
  EXPECT_THAT(ExportedSymbols("libostrel.so"), testing::ElementsAre("GetVarneException", "ReleaseVarneException"));
}

TEST_F(Module, UnloadsAndLoadsAgain) {
  const Clip clip{.pictures = 5};
  for (int round = 0; round < 3; ++round) {
    {
      // The braces around this end the module's life before the checks that follow, which need the
      // library to be gone.
      const Host::Module module = LoadKavrinIn(folder, {"libDorvel.so"});
      ASSERT_TRUE(Exporter(Profile("lib_matroska", Video({"h264"})), module).Encode(file, clip));
      // This refusal leaves its error behind on purpose: the message is read after the module has
      // gone, so it must not live in the module's memory.
      EXPECT_FALSE(Exporter(Profile("no such", Video()), module).Open(folder / "other"));
    }
    // RTLD_NOLOAD loads nothing and returns a handle just when the library is still resident, so
    // null proves the unload.
    EXPECT_FALSE(dlopen((folder / "libkavrin.so").c_str(), RTLD_NOW | RTLD_NOLOAD)) << "it is still loaded";
    EXPECT_THAT(LastError(), IsError(errBadParam, "Unknown output file format"));
    EXPECT_TRUE(ShowsClip(ReadMedia(file).Video(), clip));
  }
}

TEST_F(Module, WorksWithoutItsOptionalLibraries) {
  const Host::Module module = LoadKavrinIn(folder);
  for (const char* format : {"lib_matroska", "webm", "srt"}) {
    EXPECT_REFUSED(Exporter(Profile(format, Video()), module).Open(file), errBadParam, "Unknown output file format");
  }
  EXPECT_TRUE(Exporter(Profile("mp4", Video() + Audio({"aac"})), module).Encode(file, {}));
}

TEST_F(Module, PrintsNothing) {
  // Results are collected in the loop and checked after both captures have ended, since a failure
  // printed in between would land in the captured text.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Left to themselves these encoders are talkative, x265 and SVT-AV1 behind FFmpeg's back.
  std::vector<bool> results;
  for (const char* codec : {"h264", "libx265", "libsvtav1", "libvpx", "mpeg2video", "h263"}) {
    results.push_back(ExportClip(Profile("matroska", Video({codec}) + Audio({"aac"})), file,
                                 {.pictures = 3, .layout = {PixelFormat::Yuvj422P}}));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out + err, "");
  // The false belongs to h263, which takes a few fixed sizes such as 176x144 and not the default
  // used here. Its refusal has to be silent too.
  EXPECT_THAT(results, testing::ElementsAre(true, true, true, true, true, false));
}

TEST_F(Module, ServesAHostWrittenInC) {
  const CommandResult result = RunCommand({C_HOST, BinDir() / "libkavrin.so", file});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");

  const MediaFile media = ReadMedia(file);
  ASSERT_EQ(media.Video().pictures.size(), 10U);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(media.Video().pictures[i] == GreyImage(static_cast<uint8_t>(20 + 20 * i), 64, 48)) << i;
  }
  Sound ramp{8000, 1};
  // 3200 samples at 8000 Hz last 0.4 s, as long as ten pictures at 25 a second. Sample i has the
  // 16-bit value i, so the ramp ends at 3199 / 32768, about 0.098.
  for (int i = 0; i < 3200; ++i) ramp.samples.push_back(i / 32768.0);
  EXPECT_EQ(Snr(ramp, media.Audio().sound), 199);
}

}  // namespace
}  // namespace Testing
