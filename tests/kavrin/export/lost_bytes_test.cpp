// An output that fails: whenever bytes are lost, the host is told.
#include "fixture.h"

namespace Testing {
namespace {

// About a megabyte, so that the module's writes of 256 KiB are several.
const Clip kHeavyClip{.pictures = 12, .width = 384, .height = 288, .grain = 40};

std::string HeavyProfile(const std::string& format) {
  return Profile(format, Video({"mpeg4", 384, 288, 25, 50'000}) + Audio({"mp2"}));
}

enum class Road { Encode, Mux, MultiEncode };

struct Sweep {
  std::string name;
  std::string format;
  Road road;
};

std::vector<Sweep> AllSweeps() {
  std::vector<Sweep> sweeps;
  for (const std::string format : {"mp4", "avi", "mpegts", "lib_matroska"}) {
    sweeps.push_back({format + "_encoded", format, Road::Encode});
    sweeps.push_back({format + "_copied", format, Road::Mux});
    sweeps.push_back({format + "_copied_multi", format, Road::MultiEncode});
  }
  return sweeps;
}

class FailingStream : public ExportTable<Sweep> {
 protected:
  void SetUp() override {
    if (GetParam().road == Road::Encode) return;
    source = RoundTrip(HeavyProfile("avi"), kHeavyClip);
    exporter.SetProfile(
        CopyProfile(GetParam().format, source,
                    GetParam().road == Road::Mux ? ProfileMode::SingleStream : ProfileMode::MultiStream));
  }

  // Stops at the first failure, and closes, as a host would. Once the output has failed, Close says so too.
  Error Export(MemoryStream& output) {
    ResetError();
    const testing::AssertionResult done =
        source.streams.empty() ? exporter.Encode(&output, kHeavyClip) : exporter.Copy(&output, source);
    const Error error = LastError();
    EXPECT_EQ(done, error.code == 0) << error;
    ResetError();
    exporter->Close();
    if (error.code != 0 && !std::string_view(done.message()).starts_with("Close")) {
      EXPECT_THAT(LastError(), IsError(errIO, kNotSaved)) << "closing after: " << done.message();
    }
    return error;
  }

  MediaFile source;
  Exporter exporter{HeavyProfile(GetParam().format)};
};

INSTANTIATE_TEST_SUITE_P(Export, FailingStream, testing::ValuesIn(AllSweeps()), kRowName);

TEST_P(FailingStream, EveryFailedWriteOrSeekIsReportedAndTheNextExportIsGood) {
  MemoryStream rehearsal;
  ASSERT_EQ(Export(rehearsal).code, 0);
  ASSERT_GT(rehearsal.bytes.size(), 3U * 256 * 1024);

  for (int call = 0; call < rehearsal.calls; ++call) {
    for (const auto fault : {MemoryStream::Fault::Outright, MemoryStream::Fault::Short}) {
      MemoryStream output;
      output.FailCall(call, fault);
      const Error error = Export(output);
      ASSERT_TRUE(output.failed);
      EXPECT_THAT(error, testing::AnyOf(IsError(errIO, kNotSaved), IsError(errUnexpected, "Can't write the header")))
          << "call " << call << " of " << rehearsal.calls;
    }
  }

  // Nothing of the failed exports remains in the exporter.
  MemoryStream output;
  ASSERT_EQ(Export(output).code, 0);
  EXPECT_TRUE(output.bytes == rehearsal.bytes);
  WriteFile(file, output.bytes);
  const MediaFile media = ReadMedia(file);
  EXPECT_TRUE(ShowsClip(media.Video(), kHeavyClip));
  EXPECT_TRUE(PlaysClip(media.Audio(), kHeavyClip));
}

using LostBytes = ExportTest;

TEST_F(LostBytes, FromTheFirstFailedWriteOnEveryCallFails) {
  MemoryStream output;
  Exporter exporter(HeavyProfile("avi"));
  ASSERT_TRUE(exporter.Open(&output));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  output.FailCall(output.calls);
  EXPECT_REFUSED(exporter.WriteClip(muxer, kHeavyClip), errIO, kNotSaved);

  // The stream works again, and a single sample makes no packet. Even so the file is beyond saving.
  EXPECT_REFUSED(muxer.WriteAudio(1, AudioBlock(Tone(1), 0, 1).Get()), errIO, kNotSaved);
  EXPECT_REFUSED(muxer.WriteVideoFrame(0, kHeavyClip.PictureAt(0).Get()), errIO, kNotSaved);
  EXPECT_REFUSED(muxer.EndWriting(), errIO, kNotSaved);
  EXPECT_REFUSED(muxer.EndWriting(), errIO, kNotSaved);
  EXPECT_REFUSED(exporter.Close(), errIO, kNotSaved);
}

TEST_F(LostBytes, EndWritingLeavesNothingInABuffer) {
  MemoryStream output;
  Exporter exporter(Profile("s16le", Audio()));
  ASSERT_TRUE(exporter.Open(&output));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting() && muxer.WriteAudio(0, AudioBlock(Tone(1), 0, 5000).Get())));
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  EXPECT_EQ(output.bytes.size(), 2U * 4096 * 4);
}

TEST_F(LostBytes, AFullDiskIsStillInTheRecordOnceTheFileIsClosed) {
  Exporter exporter(Profile("mpegts", Video()));
  ASSERT_TRUE(exporter.Open("/dev/full"));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  EXPECT_REFUSED(exporter.WriteClip(muxer, {}) && muxer.EndWriting(), errIO, kNotSaved);
  EXPECT_REFUSED(exporter.Close(), errIO);
  EXPECT_TRUE(exporter.Encode(file, {}));
}

}  // namespace
}  // namespace Testing
