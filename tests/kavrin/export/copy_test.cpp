// Streams that are copied, through DoMux and through DoMultiEncode.
#include "fixture.h"

namespace Testing {
namespace {

constexpr int64_t kMs = kTicksPerMs;

// One row of the table: the container and codecs that the ffmpeg command produces, and the
// container the exporter then copies them into.
struct CopyCase {
  const char* name;
  const char* from;
  const char* video;
  const char* audio;
  const char* to;
};

const CopyCase kCopyCases[] = {
    {"H264Mp4ToMp4", "mp4", "h264", "aac", "mp4"},          {"H264Mp4ToMov", "mp4", "h264", "aac", "mov"},
    {"H264Mp4ToTs", "mp4", "h264", "aac", "mpegts"},        {"H264TsToMp4", "mpegts", "h264", "aac", "mp4"},
    {"H264TsToTs", "mpegts", "h264", "mp3", "mpegts"},      {"Mpeg2TsToVob", "mpegts", "mpeg2video", "ac3", "vob"},
    {"Mpeg2TsToMov", "mpegts", "mpeg2video", "mp3", "mov"},
};

// Makes a source for the row and copies it in either mode. Copy writes to the same file each time,
// so a result has to be read before the next copy, which it does itself.
class Copies : public ExportTable<CopyCase> {
 protected:
  // The source comes from the ffmpeg command, so that a fault of the exporter's cannot cancel itself out.
  MediaFile MakeSource(const Clip& clip) {
    // The exporter supplies just an uncompressed master. Everything that will be copied is encoded
    // and multiplexed by the command.
    const std::string master = folder / "master";
    const std::string source = folder / "source";
    EXPECT_TRUE(ExportClip(Profile("nut", Video({"rawvideo"}) + Audio()), master, clip));
    const CopyCase& row = GetParam();
    // Up to two B-pictures in a row make the decoding order differ from the display order, so the
    // copy has to carry both times correctly.
    const CommandResult result = RunCommand({"ffmpeg", "-y", "-i", master, "-c:v", row.video, "-b:v", "2M", "-bf", "2",
                                             "-c:a", row.audio, "-b:a", "192k", "-f", row.from, source});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return ReadMedia(source);
  }

  MediaFile Copy(const MediaFile& source, ProfileMode mode) {
    EXPECT_TRUE(Exporter(CopyProfile(GetParam().to, source, mode)).Copy(file, source));
    return ReadMedia(file);
  }
};

INSTANTIATE_TEST_SUITE_P(Export, Copies, testing::ValuesIn(kCopyCases), kRowName);

// Since nothing is encoded again, the decoded pictures must equal those of the source exactly, and
// no audio packet may be lost. A second clip with a flash and a beep checks that the streams have
// not moved against each other by more than 2 ms.
TEST_P(Copies, DecodeToTheSamePicturesAndSoundInSync) {
  const Clip clip;
  const MediaFile moving = MakeSource(clip);
  const MediaFile flashing = MakeSource({.flashAt = 17});
  // Guards the test itself: without a B-picture in the source it would no longer cover reordering.
  ASSERT_THAT(moving.Video().pictures, testing::Contains(testing::Field(&DecodedPicture::type, 'B')));

  for (const ProfileMode mode : {ProfileMode::SingleStream, ProfileMode::MultiStream}) {
    SCOPED_TRACE(mode == ProfileMode::SingleStream ? "DoMux" : "DoMultiEncode");
    const MediaFile copy = Copy(moving, mode);
    EXPECT_TRUE(ShowsClip(copy.Video(), clip));
    EXPECT_TRUE(copy.Video().pictures == moving.Video().pictures);
    EXPECT_EQ(copy.Audio().packets.size(), moving.Audio().packets.size());
    EXPECT_TRUE(PlaysClip(copy.Audio(), clip));

    const MediaFile flash = Copy(flashing, mode);
    EXPECT_NEAR(BeepAfterFlashMs(flash.Video(), flash.Audio()), 0, 2);
  }
}

// Packets that nothing decodes, so that a test can choose their sizes and times. The parameter is the interface.
class Packets : public ExportTest, public testing::WithParamInterface<ProfileMode> {
 protected:
  // Replaces the placeholder profile, opens the output and starts the muxer of the chosen
  // interface, leaving the other pointer null. Failures throw, because an ASSERT in a helper would
  // return from the helper alone and let the test go on with no muxer. It can be called again once
  // Finish has closed the exporter.
  void Begin(const std::string& profile, const Output& output) {
    exporter.SetProfile(profile);
    if (!exporter.Open(output)) throw std::runtime_error(LastError().message);
    multi = GetParam() == ProfileMode::MultiStream ? exporter->DoMultiEncode() : nullptr;
    copying = multi ? nullptr : exporter->DoMux();
    if (!(multi ? multi->BeginWriting() : copying->BeginWriting())) throw std::runtime_error(LastError().message);
  }

  // Every byte of the payload is `mark`.
  bool Write(uint32_t stream, int64_t pts, int64_t dts, int mark = 1, size_t size = 100) {
    // The mark is cut to a byte, so marks repeat after 256 packets. Each packet claims to be a key
    // picture.
    const StoredPacket packet{Bytes(size, static_cast<uint8_t>(mark)), pts, dts, 0, true};
    Host::Packet frame = packet.Frame();
    return multi ? multi->WriteFrame(stream, true, MediaType::None, &frame)
                 : copying->WriteCompressedFrame(stream, &frame);
  }

  bool End() { return multi ? multi->EndWriting() : copying->EndWriting(); }

  // For tests that write to the file. It can be read only after the trailer is written and the
  // exporter is closed, and only as packets, because the payloads are not real pictures or sound.
  MediaFile Finish() {
    EXPECT_TRUE(Succeeded(End()));
    EXPECT_TRUE(exporter.Close());
    return ReadMedia(file, Depth::Packets);
  }

  // Reduces each packet to its first byte, which is enough to see which ones arrived and in what
  // order. An empty packet shows as -1.
  static std::vector<int> Marks(const Stream& stream) {
    std::vector<int> marks;
    for (const StoredPacket& packet : stream.packets) marks.push_back(packet.data.empty() ? -1 : packet.data[0]);
    return marks;
  }

  const std::string video = VideoParam({.codec = "mjpeg", .more = "Remux='1'"});
  const std::string audio = AudioParam({.sampleRate = 8000, .channels = 1, .more = "Remux='1'"});
  const std::string subtitles = "<SubtitleParam SubtitleCodecName='dvdsub' Remux='1'/>";
  // Declared ahead of the exporter so that it is destroyed after it, as the exporter may write to
  // it until then.
  MemoryStream memory;
  Exporter exporter{Profile("mov", "")};
  IMultiMuxer2* multi = nullptr;
  INoEncodingMuxer* copying = nullptr;
};

// The index of the parameter picks the name: 0 is SingleStream and so DoMux.
INSTANTIATE_TEST_SUITE_P(Export, Packets, testing::Values(ProfileMode::SingleStream, ProfileMode::MultiStream),
                         [](const auto& row) { return row.index ? "DoMultiEncode" : "DoMux"; });

// The packet without a dts disappears although its write succeeds. The one without a pts takes
// over its dts, 80 ms.
TEST_P(Packets, OneWithoutADtsIsDroppedAndOneWithoutAPtsIsKept) {
  Begin(Profile("mov", MultiStream(video)), file);
  EXPECT_TRUE(Write(0, 0, 0, 0));
  EXPECT_TRUE(Write(0, 40 * kMs, kNoTime, 1));
  EXPECT_TRUE(Write(0, kNoTime, 80 * kMs, 2));
  EXPECT_TRUE(Write(0, 120 * kMs, 120 * kMs, 3));
  const Stream stream = Finish().Video();
  ASSERT_THAT(Marks(stream), testing::ElementsAre(0, 2, 3));
  EXPECT_EQ(stream.packets[1].pts, 80 * kMs);
}

// Times that repeat or step back are moved on just far enough to stay in order. Packets 3, 4 and 7
// are the late ones, the last by 90 ms, and those after them must keep their own times, so the
// shift does not build up.
TEST_P(Packets, JitterIsNudgedForwardAndLosesNothing) {
  const int64_t times[] = {0, 40, 80, 80, 79, 200, 240, 150, 320, 360};
  Begin(Profile("mov", MultiStream(video)), file);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(Succeeded(Write(0, times[i] * kMs, times[i] * kMs, i))) << i;
  const Stream stream = Finish().Video();
  ASSERT_EQ(Marks(stream), Sequence(10));
  for (const int onTime : {2, 5, 6, 8, 9}) EXPECT_EQ(stream.packets[onTime].dts, times[onTime] * kMs);
}

TEST_P(Packets, OneThatIsFarBehindIsRefusedOnItsOwnAndTheRestIsWritten) {
  Begin(Profile("mov", MultiStream(video + audio)), file);
  for (int i = 0; i < 50; ++i) {
    const int64_t time = i * 40 * kMs;
    ASSERT_TRUE(Succeeded(Write(0, time, time, i) && Write(1, time, time, i, 640))) << i;
    // At picture 25 the clock stands at 1000 ms, so this packet claims time 0. That is too far
    // back to be nudged like jitter, and refusing it must not spoil the writes that follow.
    if (i == 25) EXPECT_REFUSED(Write(0, time - 1000 * kMs, time - 1000 * kMs, 99), errIO, kNotSaved);
  }
  const MediaFile media = Finish();
  EXPECT_EQ(Marks(media.Video()), Sequence(50));
  EXPECT_EQ(media.Audio().PayloadBytes(), 50 * 640);
}

TEST_P(Packets, OneThatTheMuxerRefusesIsReported) {
  // MPEG-TS takes H.264 only behind start codes.
  Begin(Profile("mpegts", MultiStream(VideoParam({.codec = "h264", .more = "Remux='1'"}))), file);
  // The muxer may see a packet later than the call that brought it, so the error may surface in
  // either write or at the end. The chain stops at whichever call fails first.
  EXPECT_REFUSED(Write(0, 0, 0, 0xFF) && Write(0, 40 * kMs, 40 * kMs, 0xFF) && End(), errIO, kNotSaved);
}

// Reaching the end is the test. The last video packet is a single byte, far too little for a
// picture, and follows 3.5 seconds in which neither stream got anything.
TEST_P(Packets, AScrapThatClaimsToBeAKeyPictureDoesNotHangADvd) {
  Begin(Profile("dvd", MultiStream(VideoParam({.codec = "mpeg2video", .more = "Remux='1'"}) +
                                   AudioParam({.codec = "mp2", .more = "Remux='1'"}))),
        &memory);
  EXPECT_TRUE(Succeeded(Write(1, 0, 0, 1, 626) && Write(0, 3500 * kMs, 3500 * kMs, 1, 53) &&
                        Write(0, 3580 * kMs, 3580 * kMs, 1, 1) && End()));
  EXPECT_TRUE(exporter.Close());
}

// The video counts 12800 or more ticks a second and the audio 8000, so as plain numbers the video would fall ever
// further behind.
TEST_P(Packets, StreamsOfDifferentTimeBasesKeepPace) {
  constexpr size_t kSize = 20'000;
  Begin(Profile("mov", MultiStream(video + audio)), &memory);
  for (int i = 0; i < 1000; ++i) {
    const int64_t time = i * 40 * kMs;
    ASSERT_TRUE(Succeeded(Write(0, time, time, i, kSize) && Write(1, time, time, i, 640)));
    // By picture i, the earlier ones amount to i * 20,000 bytes, and less than 1,000,000 of those
    // may still be waiting. A lag that grows would exceed this well before the 1000 pictures are
    // through.
    ASSERT_GT(memory.bytes.size() + 1'000'000, i * kSize) << "bytes are piling up at picture " << i;
  }
}

// The whole video arrives before the first sound, so it has to be held back until the audio
// catches up.
TEST_P(Packets, AStreamThatIsWrittenLateIsStillInterleaved) {
  Begin(Profile("mov", MultiStream(video + audio)), file);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(Succeeded(Write(0, i * 40 * kMs, i * 40 * kMs, i)));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(Succeeded(Write(1, i * 40 * kMs, i * 40 * kMs, i, 640)));
  const MediaFile media = Finish();
  ASSERT_EQ(Marks(media.Video()), Sequence(100));
  EXPECT_EQ(media.Audio().PayloadBytes(), 100 * 640);
  for (const StoredPacket& sound : media.Audio().packets) {
    const StoredPacket& picture = media.Video().packets.at(sound.dts / (40 * kMs));
    // A picture of 100 bytes and a block of 640 make a pair of 740. Dividing the dts by 40 ms
    // finds the picture of the same moment, and the two must lie less than three pairs apart in
    // the file.
    EXPECT_LT(std::abs(picture.position - sound.position), 3 * 740) << sound.dts;
  }
}

TEST_P(Packets, AStreamThatGetsNothingHoldsBackNoMoreThan64MiB) {
  constexpr size_t kMiB = 1 << 20;
  Begin(Profile("matroska", MultiStream(video + audio + subtitles)), &memory);
  // The subtitles get this one packet and the audio none, so waiting for either would hold the
  // video back forever.
  ASSERT_TRUE(Succeeded(Write(2, 0, 0)));
  for (int i = 0; i < 150; ++i) {
    // Going over the limit must not fail a write. The oldest data goes out without waiting for the
    // silent streams.
    ASSERT_TRUE(Succeeded(Write(0, i * 10 * kMs, i * 10 * kMs, i, kMiB)));
    // Besides the queues, the muxer has a cluster of up to 5 MiB in the making.
    ASSERT_GT(memory.bytes.size() + 72 * kMiB, i * kMiB) << i;
  }
  ASSERT_TRUE(Succeeded(End()));
  ASSERT_TRUE(exporter.Close());
  // Nothing may be lost either: the file holds the 150 MiB of video, and the division hides the
  // container's overhead.
  EXPECT_EQ(memory.bytes.size() / kMiB, 150U);
}

// 68 MiB of video exceed what is held back for a silent stream, so part of it is already written
// when the audio begins at time 0. ASF cannot take that packet any more, and the failure has to
// show in the write or at the end.
TEST_P(Packets, AStreamThatComesTooLateForAsfIsReported) {
  Begin(Profile("asf", MultiStream(video + audio)), &memory);
  for (int i = 0; i < 68; ++i) ASSERT_TRUE(Succeeded(Write(0, i * 40 * kMs, i * 40 * kMs, i, 1 << 20)));
  EXPECT_REFUSED(Write(1, 0, 0) && End(), errIO, kNotSaved);
}

TEST_P(Packets, TheGapsBetweenSubtitlesLeaveNoTrace) {
  for (const char* format : {"mp4", "nut", "matroska"}) {
    Begin(Profile(format, MultiStream(video + subtitles)), file);
    for (int i = 0; i < 100; ++i) {
      const int64_t time = i * 40 * kMs;
      // For most pictures i % 40 is not zero and the subtitle is left out. One is written with
      // pictures 0, 40 and 80, the last at 3200 ms.
      ASSERT_TRUE(Succeeded(Write(0, time, time, i) && (i % 40 || Write(1, time, time, i))));
    }
    const MediaFile media = Finish();
    EXPECT_EQ(Marks(media.Video()), Sequence(100)) << format;
    ASSERT_THAT(Marks(media.Subtitles()), testing::ElementsAre(0, 40, 80)) << format;
    EXPECT_EQ(media.Subtitles().packets[2].pts, 3200 * kMs) << format;
  }
}

// FLV measures a text with strlen, and the host's bytes end where they end.
TEST_P(Packets, ATextNeedNotEndInAZero) {
  Begin(Profile("flv", MultiStream("<SubtitleParam SubtitleCodecName='srtsub' Remux='1'/>")), file);
  // Seven equal letters with no zero behind them, so a text measured by strlen would run on past
  // its end.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Succeeded(Write(0, i * 1000 * kMs, i * 1000 * kMs, 'a' + i, 7)));
  EXPECT_THAT(Marks(Finish().Subtitles()), testing::ElementsAre('a', 'b', 'c'));
}

// The marks start at the number of the stream, so stream 39 must hold 39, 40 and 41. Packets that
// land in a neighbouring stream would show.
TEST_P(Packets, MoreThanThirtyStreamsWork) {
  constexpr int kStreams = 40;
  std::string streams;
  for (int i = 0; i < kStreams; ++i) streams += video;
  Begin(Profile("mov", MultiStream(streams)), file);
  for (int i = 0; i < 3; ++i) {
    for (int stream = 0; stream < kStreams; ++stream)
      ASSERT_TRUE(Write(stream, i * 40 * kMs, i * 40 * kMs, stream + i));
  }
  const MediaFile media = Finish();
  for (int stream = 0; stream < kStreams; ++stream) {
    EXPECT_THAT(Marks(media.Video(stream)), testing::ElementsAre(stream, stream + 1, stream + 2));
  }
}

using CopySetUp = ExportTest;

// The pictures can be decoded from the copy only if the codec's headers arrived with them, so
// comparing them with the source is the proof.
TEST_F(CopySetUp, HeadersThatAnMp4KeptApartGoIntoTheStream) {
  for (const auto& [codec, format] : {std::pair("h264", "avi"), {"h264", "vob"}, {"mpeg4", "mpegts"}}) {
    const MediaFile source = RoundTrip(Profile("mp4", Video({codec}) + Ext("bframes='2'")));
    ASSERT_TRUE(Exporter(CopyProfile(format, source)).Copy(file, source)) << format;
    EXPECT_TRUE(ReadMedia(file).Video().pictures == source.Video().pictures) << format;
  }
}

// Begins and ends the export without a single packet, so what is read back comes from the header
// alone.
TEST_F(CopySetUp, ExtraDataAndAudioValuesReachTheHeader) {
  const struct {
    const char* codec;
    int32_t values[2];
    int blockAlign;
  } rows[] = {
      {"wmav2", {2048, 743}, 743},
      {"mp3", {1152, 1}, 1152},  // an alignment of 1 is dropped, and so is any of AC-3: the muxer then picks its own
      {"ac3", {1536, 77}, 3840},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.codec);
    Exporter exporter(Profile("avi", Video({"wmv2"}) + Audio({row.codec, 44100}) + Ext("remux='1'")));
    ASSERT_TRUE(exporter.Open(file));
    INoEncodingMuxer& muxer = *exporter->DoMux();
    // The second call must replace the first one's bytes. Going from nine to four would reveal
    // leftovers or appending.
    for (const Bytes& passing : {Bytes(9, 9), Bytes{1, 2, 3, 4}}) {
      EXPECT_TRUE(muxer.SetStreamExtraData(0, passing.data(), static_cast<uint32_t>(passing.size())));
    }
    // The two values are the samples in a packet and the block alignment, and they have to be set
    // before the header is written.
    EXPECT_TRUE(muxer.SetAudioCopyParams(1, row.values));
    ASSERT_TRUE(Succeeded(muxer.BeginWriting() && muxer.EndWriting()));
    ASSERT_TRUE(exporter.Close());

    const MediaFile media = ReadMedia(file, Depth::Packets);
    EXPECT_THAT(media.Video().extraData, testing::ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(media.Audio().blockAlign, row.blockAlign);
  }
}

}  // namespace
}  // namespace Testing
