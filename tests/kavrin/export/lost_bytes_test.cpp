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

enum class Ending { Close, Open, Release };

class FailingStream : public ExportTable<Sweep> {
 protected:
  void SetUp() override {
    if (GetParam().road != Road::Encode) {
      source = RoundTrip(HeavyProfile("avi"), kHeavyClip);
      profile = CopyProfile(GetParam().format, source,
                            GetParam().road == Road::Mux ? ProfileMode::SingleStream : ProfileMode::MultiStream);
    }
    exporter.emplace(profile);
  }

  // Stops at the first failure, and ends the export as a host would. Once the output has failed, that says so too.
  Error Export(MemoryStream& output, Ending ending = Ending::Close) {
    ResetError();
    const testing::AssertionResult done =
        source.streams.empty() ? exporter->Encode(&output, kHeavyClip) : exporter->Copy(&output, source);
    const Error error = LastError();
    EXPECT_EQ(done, error.code == 0) << error;
    if (error.code == 0 || std::string_view(done.message()).starts_with("Close")) return error;

    ResetError();
    if (ending == Ending::Open && std::string_view(done.message()).starts_with("BeginWriting")) {
      // That BeginWriting has told the host that nothing was written, and the next export is not refused for it.
      EXPECT_TRUE(Succeeded((*exporter)->Open((folder / "next").c_str())));
      return error;
    }
    if (ending == Ending::Close) (*exporter)->Close();
    if (ending == Ending::Open) {
      EXPECT_FALSE((*exporter)->Open((folder / "next").c_str()));
    }
    if (ending == Ending::Release) exporter->Release();
    EXPECT_THAT(LastError(), IsError(errIO, kNotSaved)) << "ending after: " << done.message();
    if (ending == Ending::Release) exporter.emplace(profile);
    return error;
  }

  MediaFile source;
  std::string profile = HeavyProfile(GetParam().format);
  std::optional<Exporter> exporter;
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
      const Error error = Export(output, static_cast<Ending>((call + static_cast<int>(fault)) % 3));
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

// Close, Release and Open each finish the pass that they end, wherever the host stopped writing.
TEST_P(FailingStream, AnExportEndedAnywhereInAPassHoldsAllThatWasAccepted) {
  const auto end = [&](Exporter& ending, Ending how) {
    ResetError();
    if (how == Ending::Close) ending->Close();
    if (how == Ending::Release) ending.Release();
    if (how == Ending::Open) {
      EXPECT_TRUE(ending->Open((folder / "next").c_str()));
    }
    return LastError();
  };
  const auto read = [&](const MemoryStream& output) {
    WriteFile(file, output.bytes);
    return ReadMedia(file);
  };
  const int packets =
      static_cast<int>(source.streams.empty() ? 0 : source.Video().packets.size() + source.Audio().packets.size());
  const int points = source.streams.empty() ? kHeavyClip.pictures : packets;

  for (int point = 1; point <= points; ++point) {
    for (const Ending how : {Ending::Close, Ending::Open, Ending::Release}) {
      SCOPED_TRACE(testing::Message() << "ended at " << point << " by " << static_cast<int>(how));
      MemoryStream output;
      Exporter ending(profile);
      if (source.streams.empty()) {
        Clip clip = kHeavyClip;
        clip.pictures = point;
        ASSERT_TRUE(ending.EncodeUnended(&output, clip));
        ASSERT_EQ(end(ending, how).code, 0) << LastError();
        const MediaFile media = read(output);
        EXPECT_TRUE(ShowsClip(media.Video(), clip));
        EXPECT_TRUE(PlaysClip(media.Audio(), clip));
        continue;
      }
      ASSERT_TRUE(ending.CopyUnended(&output, source, point));
      ASSERT_EQ(end(ending, how).code, 0) << LastError();
      // The packets go in in time order, so those that were written are the first of each stream.
      // MP4 leaves out a track that has nothing.
      const MediaFile media = read(output);
      int pictures = 0;
      int sounds = 0;
      for (const Stream& stream : media.streams) {
        if (stream.kind == MediaType::Video) {
          pictures = static_cast<int>(stream.pictures.size());
          EXPECT_EQ(stream.PictureNumbers(), Sequence(pictures));
        }
        if (stream.kind == MediaType::Audio && !stream.sound.samples.empty()) {
          sounds = stream.sound.Count() / source.Audio().frameSize;
        }
      }
      EXPECT_EQ(pictures + sounds, point) << pictures << " pictures";
    }
  }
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
  EXPECT_EQ(output.bytes.size(), 5000U * 4);  // two channels of 16 bits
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
