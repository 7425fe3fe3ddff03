// The order of calls: each one out of turn is refused with its own text, and harms nothing.
#include "fixture.h"

namespace Testing {
namespace {

// The refusal for calls that set up or begin a pass when none can begin. Writes outside a pass
// give kNotWriting instead, and EndWriting gives either, depending on whether the export is still
// open.
constexpr const char* kNotEncoding = "Please call DoEncode before encoding";

// The profile puts video at stream 0 and audio at stream 1, and the writes below use these
// numbers. Each is valid but for the moment it comes at, so only the state can be the reason for a
// refusal.
class States : public ExportTest {
 protected:
  // Every kind of write, through every interface.
  void ExpectWritesRefused(IMultiMuxer2& multi, IEncodingMuxer& encoding, INoEncodingMuxer& copying) {
    EXPECT_REFUSED(encoding.WriteVideoFrame(0, picture.Get()), errWrongState, kNotWriting);
    // The state is checked before the pointer: a null picture outside a pass gets the same text as
    // a good one.
    EXPECT_REFUSED(encoding.WriteVideoFrame(0, nullptr), errWrongState, kNotWriting);
    EXPECT_REFUSED(encoding.WriteAudio(1, block.Get()), errWrongState, kNotWriting);
    EXPECT_REFUSED(copying.WriteCompressedFrame(0, &packet), errWrongState, kNotWriting);
    EXPECT_REFUSED(multi.WriteFrame(0, false, MediaType::Video, picture.Get()), errWrongState, kNotWriting);
    EXPECT_REFUSED(multi.WriteFrame(1, false, MediaType::Audio, block.Get()), errWrongState, kNotWriting);
    EXPECT_REFUSED(multi.WriteFrame(0, false, MediaType::Subtitle, &subtitle), errWrongState, kNotWriting);
    EXPECT_REFUSED(multi.WriteFrame(0, true, MediaType::Video, &packet), errWrongState, kNotWriting);
  }

  const Clip clip{.pictures = 5};
  Exporter exporter{Profile("mp4", Video() + Audio({"aac"}))};
  Picture picture = clip.PictureAt(0);
  AudioBlock block{Tone(0.1)};
  Host::SubtitleEvent subtitle;
  // The bytes are no real picture. That does no harm, as the packet is only used in writes that
  // must be refused.
  const StoredPacket stored{Bytes(100, 1), 0, 0};
  // Members are initialised in the order of their declaration, so this one must stay below the
  // packet it is made from.
  Host::Packet packet = stored.Frame();
};

TEST_F(States, ANewExporterClearsTheRecordAndSaysWhatItIs) {
  // A stale error is planted first, since an empty record would prove nothing about the exporter
  // clearing it.
  GetVarneException()->Set(errIO, "stale", 1, "");
  const auto fresh = Kavrin().CreateExporter();
  EXPECT_EQ(LastError().code, 0);

  const ExporterInfo& info = *fresh->GetExporterInfo();
  EXPECT_EQ(info.size, sizeof info);
  EXPECT_STREQ(info.name, "Kavrin2");
  EXPECT_EQ(info.version, 0x0100'0000U);
  EXPECT_EQ(info.flags, 3U);
  EXPECT_FALSE(fresh->QueryReserved());
  EXPECT_TRUE(fresh->GetInterface("IVFWCodecEnum"));
  // Close is allowed with nothing open, and twice in a row, and leaves no error.
  fresh->Close();
  fresh->Close();
  EXPECT_EQ(LastError().code, 0);

  // Interface names are case-sensitive, and the refusal repeats the name it was given.
  EXPECT_REFUSED(fresh->GetInterface("ivfwcodecenum"), errNotSupported, "ivfwcodecenum");
  EXPECT_REFUSED(fresh->Open(file.c_str()), errWrongState, "Profile has not set");
  int32_t line = 0;
  // This reads the place recorded by the refused Open just above. The pattern has no dot, so the
  // path comes without an extension.
  EXPECT_THAT(GetVarneException()->GetFile(&line), testing::MatchesRegex("kavrin/[a-z_/]+"));
  EXPECT_GT(line, 0);
}

TEST_F(States, NullArgumentsAreRefusedAndChangeNothing) {
  ASSERT_TRUE(exporter.Open(file));
  EXPECT_REFUSED(exporter->GetInterface(nullptr), errBadPointer, "Bad pointer");
  EXPECT_REFUSED(exporter->SetProfile(nullptr), errBadPointer, "Bad pointer");
  EXPECT_REFUSED(exporter->Open(nullptr), errBadPointer, "Bad pointer");
  EXPECT_REFUSED(exporter->OpenStream(nullptr), errBadPointer, "Bad pointer");
  // A null path is turned down before the export in progress is touched, so its information is
  // still there. A path that can't be opened does end that export, as the next test shows.
  EXPECT_TRUE(exporter->GetOutputInfo());
  // The profile has survived the null one too, since a complete export still works.
  EXPECT_TRUE(exporter.Encode(file, clip));
}

TEST_F(States, EachExportGivesOneMuxer) {
  // The three calls share one state: as long as no muxer can be handed out, all of them refuse.
  // DoMultiEncode uses the text of DoEncode.
  const auto expectNoMuxer = [&] {
    EXPECT_REFUSED(exporter->DoEncode(), errWrongState, "Please close the exporter before DoEncode");
    EXPECT_REFUSED(exporter->DoMultiEncode(), errWrongState, "Please close the exporter before DoEncode");
    EXPECT_REFUSED(exporter->DoMux(), errWrongState, "Please close the exporter before DoMux");
  };
  expectNoMuxer();
  EXPECT_REFUSED(exporter->GetOutputInfo(), errWrongState, "Please call Open first");

  ASSERT_TRUE(exporter.Open(file));
  // Taking any one of the three uses up the export, so the other two are refused from here on,
  // while the output information can still be read.
  EXPECT_TRUE(exporter->DoMux());
  expectNoMuxer();
  EXPECT_TRUE(exporter->GetOutputInfo());

  // A failed Open has already ended the export before it, so both the muxer and the information
  // are gone afterwards. The path in the text tells the user which file it was.
  EXPECT_REFUSED(exporter->Open((folder / "no/such/folder").c_str()), errIO, testing::HasSubstr("no/such/folder"));
  expectNoMuxer();
  EXPECT_REFUSED(exporter->GetOutputInfo(), errWrongState, "Please call Open first");
}

TEST_F(States, PassesAreSetUpFirstAndThenCounted) {
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  EXPECT_REFUSED(muxer.SetEncodingPass(3), errBadParam, "Bad encoding pass number");
  EXPECT_REFUSED(muxer.SetEncodingThreads(0), errBadParam, "Number of encoding threads is invalid");
  // Stream 0 has no statistics before the first pass begins. The index is looked at before the two
  // null pointers.
  EXPECT_REFUSED(muxer.GetStreamStatistics(0, nullptr, nullptr), errBadParam, "Bad stream index");
  EXPECT_REFUSED(muxer.EndWriting(), errWrongState, kNotWriting);
  EXPECT_TRUE(muxer.SetEncodingPass(2));
  // 0 takes back the two passes asked for just before: a single pass follows, and the BeginWriting
  // after it is refused.
  EXPECT_TRUE(muxer.SetEncodingPass(0));

  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  EXPECT_REFUSED(muxer.SetEncodingPass(2), errWrongState, kNotEncoding);
  EXPECT_REFUSED(muxer.GetStreamStatistics(2, nullptr, nullptr), errBadParam, "Bad stream index");
  // Unlike the number of passes, the number of threads may still be set while a pass is running.
  EXPECT_TRUE(muxer.SetEncodingThreads(2));
  ASSERT_TRUE(exporter.WriteClip(muxer, clip));
  EXPECT_TRUE(Succeeded(muxer.EndWriting()));
  // Ending a pass that has already ended succeeds and changes nothing, whereas ending one before
  // the first has begun is an error.
  EXPECT_TRUE(Succeeded(muxer.EndWriting()));
  EXPECT_REFUSED(muxer.BeginWriting(), errWrongState, kNotEncoding);
  ASSERT_TRUE(exporter.Close());
  EXPECT_TRUE(ShowsClip(ReadMedia(file).Video(), clip));

  // The muxer still answers after Close, but with refusals only.
  EXPECT_REFUSED(muxer.SetEncodingPass(1), errWrongState, kNotEncoding);
  EXPECT_REFUSED(muxer.SetEncodingThreads(1), errWrongState, kNotEncoding);
  EXPECT_REFUSED(muxer.BeginWriting(), errWrongState, kNotEncoding);
  EXPECT_REFUSED(muxer.EndWriting(), errWrongState, kNotEncoding);
  EXPECT_REFUSED(muxer.GetStreamStatistics(0, nullptr, nullptr), errWrongState, kNotWriting);
}

TEST_F(States, WritesOutsideAPassAreRefused) {
  // The three muxers are views of one object, so one from an earlier export serves in a later one.
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& encoding = *exporter->DoEncode();
  ASSERT_TRUE(exporter.Open(file));
  INoEncodingMuxer& copying = *exporter->DoMux();
  ASSERT_TRUE(exporter.Open(file));
  IMultiMuxer2& multi = *exporter->DoMultiEncode();
  const auto expectRefused = [&](const char* when) {
    SCOPED_TRACE(when);
    ExpectWritesRefused(multi, encoding, copying);
  };

  expectRefused("before the first pass");
  // The number of passes is set through one view, and the refusals are then checked through all
  // three.
  ASSERT_TRUE(multi.SetEncodingPass(2));
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(Succeeded(multi.BeginWriting()));
    ASSERT_TRUE(exporter.WriteClip(multi, clip));
    ASSERT_TRUE(Succeeded(multi.EndWriting()));
    expectRefused("after a pass");
  }
  // Two passes were announced, so a third is refused, and this attempt must not open the door to
  // writes either.
  EXPECT_FALSE(multi.BeginWriting());
  expectRefused("after a pass too many");
  ASSERT_TRUE(exporter.Close());
  expectRefused("after Close");
  // After Close no stream is left, so even index 0 is bad, and that is noticed before the null
  // pointer.
  EXPECT_REFUSED(multi.SetStreamExtraData(0, nullptr, 0), errBadParam, "Bad stream index");
  // The file was written between all those refused calls and must hold the clip alone.
  EXPECT_TRUE(ShowsClip(ReadMedia(file).Video(), clip));

  // The first stream's encoder opens, and the second's does not.
  exporter.SetProfile(Profile("mp4", Video() + Audio({"ac3", 12345})));
  ASSERT_TRUE(exporter.Open(file));
  EXPECT_FALSE(exporter->DoMultiEncode()->BeginWriting());
  expectRefused("after a pass that failed to begin");
  EXPECT_REFUSED(multi.EndWriting(), errWrongState, kNotWriting);
}

TEST_F(States, FramesForTheWrongStreamAreRefused) {
  // The numbers follow the order of the elements in the profile. kNone is one past the last stream
  // and also serves as the bound of the loop at the end.
  enum : uint32_t { kVideo, kAudio, kCopiedVideo, kCopiedAudio, kNone };
  exporter.SetProfile(Profile("avi", MultiStream(VideoParam() + AudioParam() + VideoParam({.more = "Remux='1'"}) +
                                                 AudioParam({.more = "Remux='1'"}))));
  ASSERT_TRUE(exporter.Open(file));
  IMultiMuxer2& muxer = *exporter->DoMultiEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));

  for (const uint32_t stream :
       std::initializer_list<uint32_t>{kVideo, kAudio, kCopiedVideo, kCopiedAudio, kNone, ~0U}) {
    SCOPED_TRACE(stream);
    // Only the one encoded video stream takes pictures. A copied stream of the same kind refuses
    // them just as a missing one does, and the same holds for sound below.
    if (stream != kVideo) {
      EXPECT_REFUSED(muxer.WriteFrame(stream, false, MediaType::Video, picture.Get()), errBadParam, "Bad stream index");
    }
    if (stream != kAudio) {
      EXPECT_REFUSED(muxer.WriteFrame(stream, false, MediaType::Audio, block.Get()), errBadParam, "Bad stream index");
    }
    EXPECT_REFUSED(muxer.WriteFrame(stream, false, MediaType::Subtitle, &subtitle), errBadParam, "Bad stream index");
    // Here the pointer is checked before the index: even a stream that doesn't exist gets "Bad
    // pointer". SetAudioCopyParams below checks the other way round.
    EXPECT_REFUSED(muxer.WriteFrame(stream, false, MediaType::Video, nullptr), errBadPointer, "Bad pointer");
  }
  EXPECT_REFUSED(muxer.WriteFrame(kNone, true, MediaType::Video, &packet), errBadParam, "Bad stream index");
  // An encoded stream's packets come from its encoder alone: a host's among them would give it two clocks.
  for (const uint32_t encoded : {kVideo, kAudio}) {
    EXPECT_REFUSED(muxer.WriteFrame(encoded, true, MediaType::Video, &packet), errBadParam, "Bad stream index");
  }
  EXPECT_REFUSED(muxer.SetAudioCopyParams(kNone, nullptr), errBadParam, "Bad stream index");
  EXPECT_REFUSED(muxer.SetAudioCopyParams(kCopiedAudio, nullptr), errBadPointer, "Bad pointer");

  // A kind that is none of the three is accepted and ignored. The picture is real and the stream
  // is the right one, so the zero bytes counted at the end show that it was dropped.
  EXPECT_TRUE(muxer.WriteFrame(kVideo, false, MediaType::None, picture.Get()));
  EXPECT_TRUE(muxer.WriteFrame(kVideo, false, static_cast<MediaType>(4), picture.Get()));
  EXPECT_TRUE(Succeeded(muxer.EndWriting()));
  for (uint32_t stream = 0; stream < kNone; ++stream) {
    // The count starts at -1, so that a call which leaves it alone isn't taken for a count of
    // zero.
    int64_t bytes = -1;
    EXPECT_TRUE(muxer.GetStreamStatistics(stream, &bytes, nullptr));
    EXPECT_EQ(bytes, 0);
  }
}

TEST_F(States, OpeningAgainOrReleasingFinishesTheFile) {
  const auto writeWithoutClosing = [&](Exporter& writer, const std::string& name) {
    ASSERT_TRUE(writer.Open(name));
    IEncodingMuxer& muxer = *writer->DoEncode();
    ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
    // This comes in the middle of a pass on purpose: the file being written stays MPEG-4, and
    // MJPEG starts with the next Open.
    writer.SetProfile(Profile("avi", Video({"mjpeg"})));  // for the next export only
    ASSERT_TRUE(writer.WriteClip(muxer, clip));
    ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  };
  {
    Exporter shortLived(Profile("mp4", Video()));
    // Neither file is closed by hand. The first is finished by the Open of the second, and the
    // second by the destructor at the end of the block. Its name also brings in a blank and
    // letters beyond ASCII.
    writeWithoutClosing(shortLived, folder / "first");
    writeWithoutClosing(shortLived, folder / "zweite Größe");
  }
  for (const auto& [name, codec] : {std::pair("first", "mpeg4"), std::pair("zweite Größe", "mjpeg")}) {
    const MediaFile media = ReadMedia(folder / name);
    EXPECT_EQ(media.Video().codec, codec);
    EXPECT_TRUE(ShowsClip(media.Video(), clip));
  }
}

TEST_F(States, ClosingInTheMiddleOfAPassLeavesAFileThatPlays) {
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  ASSERT_TRUE(exporter.WriteClip(muxer, clip));
  // There is no EndWriting before this, so Close itself must fetch the pictures the encoder still
  // holds and complete the file.
  exporter->Close();
  EXPECT_TRUE(ShowsClip(ReadMedia(file).Video(), clip));
}

}  // namespace
}  // namespace Testing
