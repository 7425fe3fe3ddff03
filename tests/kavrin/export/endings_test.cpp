// However an export ends, the file holds all that the calls accepted, or the host is told that it does not.
#include "fixture.h"

namespace Testing {
namespace {

constexpr const char* kNotEncoding = "Please call DoEncode before encoding";
constexpr const char* kIncomplete = "The export ended before its last pass was written";

// libx264 holds many pictures back, and AAC a frame of sound.
std::string HoldingProfile(const std::string& name = "Test") {
  return Profile("mp4", Video({"h264"}) + Audio({"aac"}) + Ext("bframes='3'"), name);
}

enum class Ending { Close, Release, Open, OpenStream, BeginWriting };

struct EndingRow {
  const char* name;
  Ending ending;
};

class EndedMidPass : public ExportTable<EndingRow> {};

TEST_P(EndedMidPass, FinishesWhatTheLastPassAccepted) {
  const Clip clip{.pictures = 50};
  Exporter exporter(HoldingProfile());
  MemoryStream next;
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  ASSERT_TRUE(exporter.WriteClip(muxer, clip));

  ResetError();
  switch (GetParam().ending) {
    case Ending::Close: exporter->Close(); break;
    case Ending::Release: exporter.Release(); break;
    case Ending::Open: EXPECT_TRUE(Succeeded(exporter->Open((folder / "next").c_str()))); break;
    case Ending::OpenStream: EXPECT_TRUE(Succeeded(exporter->OpenStream(&next))); break;
    case Ending::BeginWriting:
      EXPECT_REFUSED(muxer.BeginWriting(), errWrongState, kNotEncoding);
      ResetError();
      exporter->Close();
      break;
  }
  EXPECT_EQ(LastError().code, 0) << LastError();
  const MediaFile media = ReadMedia(file);
  EXPECT_TRUE(ShowsClip(media.Video(), clip));
  EXPECT_TRUE(PlaysClip(media.Audio(), clip));
}

INSTANTIATE_TEST_SUITE_P(Export, EndedMidPass,
                         testing::Values(EndingRow{"Close", Ending::Close}, EndingRow{"Release", Ending::Release},
                                         EndingRow{"Open", Ending::Open}, EndingRow{"OpenStream", Ending::OpenStream},
                                         EndingRow{"BeginWritingAfterTheLastPass", Ending::BeginWriting}),
                         kRowName);

struct UnwrittenRow {
  const char* name;
  std::string profile;
  uint32_t passes;
  bool endsTheFirstOfTwo;
  bool triesTheLast;  // with a BeginWriting that fails
  bool losesStatistics = false;
};

class LastPassUnwritten : public ExportTable<UnwrittenRow> {};

// Pictures were accepted, and none reached the file.
TEST_P(LastPassUnwritten, IsReportedByWhatEndsTheExport) {
  const UnwrittenRow& row = GetParam();
  const Clip clip{.pictures = 10};
  for (const Ending ending : {Ending::Close, Ending::Open, Ending::Release}) {
    const ScratchSpace scratch;
    Exporter exporter(row.profile);
    ASSERT_TRUE(exporter.Open(file));
    IEncodingMuxer& muxer = *exporter->DoEncode();
    ASSERT_TRUE(muxer.SetEncodingPass(row.passes));
    if (row.passes == 2) {
      ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
      ASSERT_TRUE(exporter.WriteClip(muxer, clip));
      if (row.endsTheFirstOfTwo) {
        ASSERT_TRUE(Succeeded(muxer.EndWriting()));
      }
      if (row.losesStatistics) {
        ASSERT_FALSE(scratch.List().empty());
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) remove(entry.path());
      }
    }
    if (row.triesTheLast) {
      ASSERT_FALSE(muxer.BeginWriting());
    }

    ResetError();
    if (ending == Ending::Open && row.triesTheLast) {
      // The BeginWriting that failed has told the host, and the next export does not say it again.
      EXPECT_TRUE(Succeeded(exporter->Open((folder / "next").c_str())));
      EXPECT_TRUE(std::filesystem::exists(folder / "next"));
      EXPECT_TRUE(exporter.Close());
      continue;
    }
    if (ending == Ending::Open) {
      // It opens nothing, so that the host cannot take the new export's success for the old one's.
      EXPECT_REFUSED(exporter->Open((folder / "next").c_str()), errWrongState, kIncomplete);
      EXPECT_REFUSED(exporter->GetOutputInfo(), errWrongState, "Please call Open first");
      EXPECT_FALSE(std::filesystem::exists(folder / "next"));
      EXPECT_TRUE(exporter.Close());
      continue;
    }
    if (ending == Ending::Close) exporter->Close();
    if (ending == Ending::Release) exporter.Release();
    EXPECT_THAT(LastError(), IsError(errWrongState, kIncomplete));
  }
}

const std::string kTwoPasses = Profile("mp4", Video());
// The AC-3 encoder refuses the sample rate.
const std::string kRefusedRate = Profile("mp4", Video() + Audio({"ac3", 12345}));

INSTANTIATE_TEST_SUITE_P(Export, LastPassUnwritten,
                         testing::Values(UnwrittenRow{"AfterTheFirstOfTwoPasses", kTwoPasses, 2, true, false},
                                         UnwrittenRow{"InTheFirstOfTwoPasses", kTwoPasses, 2, false, false},
                                         UnwrittenRow{"AfterTheOnlyPassFailedToBegin", kRefusedRate, 1, false, true},
                                         UnwrittenRow{"AfterTheSecondPassLostItsStatistics",
                                                      Profile("mp4", Video({"h264"})), 2, true, true, true}),
                         kRowName);

// A host that was told that the output could not begin sets another profile and goes on to its next file.
TEST_F(ExportTest, TheNextExportOpensAfterAFailureThatTheHostWasToldOf) {
  const Clip clip;
  const std::string next = folder / "next.mp4";
  Exporter exporter(kRefusedRate);
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  EXPECT_REFUSED(muxer.BeginWriting(), errUnexpected, testing::StartsWith("Can't open codec for encoding"));

  exporter.SetProfile(Profile("mp4", Video() + Audio({"aac"})));
  ASSERT_TRUE(exporter.Encode(next, clip));
  const MediaFile media = ReadMedia(next);
  EXPECT_TRUE(ShowsClip(media.Video(), clip));
  EXPECT_TRUE(PlaysClip(media.Audio(), clip));
}

// Nothing was accepted in the first of two passes, so nothing is lost when another export follows it.
TEST_F(ExportTest, AFirstPassThatTookNothingHoldsUpNoNextExport) {
  Exporter exporter(kTwoPasses);
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.SetEncodingPass(2) && muxer.BeginWriting()));
  EXPECT_TRUE(Succeeded(exporter->Open((folder / "next").c_str())));
  EXPECT_TRUE(exporter.Close());
}

// Encoders that hold pictures back are drained at the end of a pass. One that was given none has nothing to give, and
// must still let the pass end.
TEST_F(ExportTest, APassWithoutPicturesEndsWhateverTheEncoder) {
  for (const char* codec : {"libsvtav1", "libx264", "libvpx", "libaom-av1", "mpeg4"}) {
    SCOPED_TRACE(codec);
    Exporter exporter(Profile("matroska", Video({codec})));
    ASSERT_TRUE(exporter.Open(file));
    IEncodingMuxer& muxer = *exporter->DoEncode();
    EXPECT_TRUE(Succeeded(muxer.BeginWriting() && muxer.EndWriting()));
    EXPECT_TRUE(exporter.Close());
  }
}

TEST_F(ExportTest, AnExportThatAcceptedNothingEndsQuietly) {
  Exporter exporter(HoldingProfile());
  ASSERT_TRUE(exporter.Open(file));
  ASSERT_TRUE(exporter->DoEncode());
  EXPECT_TRUE(exporter.Close());
  ASSERT_TRUE(exporter.Open(file));
  ASSERT_TRUE(Succeeded(exporter->Open(file.c_str())));
  EXPECT_TRUE(exporter.Close());
}

// A profile set during an export is for the next one, the Apple TV track included.
TEST_F(ExportTest, TheAppleTvTrackIsSettledWhenTheOutputOpens) {
  const Clip clip{.pictures = 100};
  const Sound sound = clip.MakeSound();
  const int blockSamples = clip.sampleRate / 25;
  for (const bool appleTv : {true, false}) {
    SCOPED_TRACE(appleTv ? "from Apple TV" : "to Apple TV");
    Exporter exporter(HoldingProfile(appleTv ? "Apple TV" : "Plain"));
    ASSERT_TRUE(exporter.Open(file));
    IEncodingMuxer& muxer = *exporter->DoEncode();
    ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
    for (int number = 0; number < clip.pictures; ++number) {
      if (number == clip.pictures / 2) exporter.SetProfile(HoldingProfile(appleTv ? "Plain" : "Apple TV"));
      ASSERT_TRUE(Succeeded(muxer.WriteVideoFrame(0, clip.PictureAt(number).Get())));
      AudioBlock block(sound, number * blockSamples, blockSamples);
      ASSERT_TRUE(Succeeded(muxer.WriteAudio(1, block.Get()))) << number;
    }
    ASSERT_TRUE(Succeeded(muxer.EndWriting()));
    ASSERT_TRUE(exporter.Close());

    const MediaFile media = ReadMedia(file);
    ASSERT_EQ(media.streams.size(), appleTv ? 3U : 2U);
    EXPECT_TRUE(PlaysClip(media.Audio(0), clip));
    if (appleTv) {
      Stream surround = media.Audio(1);
      EXPECT_EQ(surround.codec, "ac3");
      surround.sound = FirstChannels(surround.sound, 2);
      EXPECT_TRUE(PlaysClip(surround, clip));
    }
  }
}

}  // namespace
}  // namespace Testing
