/*
 * Drives the Matroska muxer through its interface and has the result judged by two unrelated
 * readers, FFmpeg and MKVToolNix. The muxer writes through callbacks into a stream in memory, and
 * Finish saves those bytes as the file that the readers open. A test first adds its tracks and
 * writes the header, mostly through Begin, then sends frames with times in milliseconds through
 * Write, and ends with Finish. The muxer refuses calls in any other order.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "dorvel/mkvtoolnix.h"
#include "host/module.h"
#include "kavrin/matroska_muxer.h"
#include "support/memory_stream.h"
#include "support/read_back.h"

namespace Testing {
namespace {

using namespace Quenta;
using namespace testing;

constexpr MkvTrackInfo kVideo{.type = MkvTrackType::Video, .codecId = "V_VP8", .width = 64, .height = 48};
// At 8 bits, one channel and 1000 Hz, a byte lasts 1 ms, so a frame's default payload of 10 bytes
// lasts 10 ms.
constexpr MkvTrackInfo kAudio{
    .type = MkvTrackType::Audio, .codecId = "A_PCM/INT/LIT", .bitsPerSample = 8, .sampleRate = 1000, .channels = 1};
constexpr MkvTrackInfo kText{.type = MkvTrackType::Subtitle, .codecId = "S_TEXT/UTF8"};

MkvTrackInfo WithCodec(MkvTrackInfo track, const char* codecId) {
  track.codecId = codecId;
  return track;
}

class Dorvel : public Test {
 protected:
  // A failed ASSERT leaves only this function, and the test itself goes on.
  void Begin(const std::vector<MkvTrackInfo>& tracks) {
    for (const MkvTrackInfo& track : tracks) ASSERT_TRUE(writer_->AddTrack(&track));
    ASSERT_TRUE(writer_->WriteHeader());
  }

  struct Frame {
    int64_t pts = 0;
    // Follows `pts` unless it is given, so {.pts = 500} also decodes at 500.
    int64_t dts = pts;
    bool key = true;
    int32_t duration = 0;
    int64_t blockDuration = 0;
    Bytes payload = Bytes(10, 'x');
  };

  bool Write(uint32_t track, const Frame& frame) {
    Host::Packet packet;
    packet.payload = frame.payload;
    packet.keyFrame = frame.key;
    packet.SetTimestamps(frame.pts, frame.dts);
    return writer_->WriteFrame(track, &packet, frame.duration, frame.blockDuration);
  }

  const std::string& Finish() {
    // Only an EXPECT is possible in a function that returns a value, so the file is written even
    // after a failure.
    EXPECT_TRUE(writer_->Finish());
    WriteFile(file_, output_.bytes);
    return file_;
  }

  void Restart() {
    // The stream is emptied in place. Its address stays the same, so the callbacks still lead to
    // it.
    output_ = {};
    writer_.reset(CreateMatroskaMuxer(&callbacks_));
  }

  static std::vector<int64_t> TimesMs(const Stream& stream) {
    std::vector<int64_t> times;
    for (const StoredPacket& packet : stream.packets) times.push_back(packet.pts / kTicksPerMs);
    return times;
  }

  const TempFolder folder_;
  const std::string file_ = folder_ / "a.mkv";
  // The order of these members matters. The callbacks hold the stream's address and the writer is
  // made from the callbacks, and as destruction runs backwards, the writer goes before the stream.
  MemoryStream output_;
  const MkvIoCallbacks callbacks_{.seek =
                                      [](void* stream, int64_t offset, int32_t whence) {
                                        return static_cast<MemoryStream*>(stream)->Seek(
                                            offset, static_cast<VarneBased::SeekOrigin>(whence));
                                      },
                                  .write = [](void* stream, const uint8_t* data,
                                              int32_t size) { static_cast<MemoryStream*>(stream)->Write(data, size); },
                                  .flush = [](void*) {},
                                  .opaque = &output_};
  Host::Owned<IMatroskaMuxer> writer_{CreateMatroskaMuxer(&callbacks_)};
};

TEST_F(Dorvel, WritesTracksAndChaptersAsDescribed) {
  MkvTrackInfo video = kVideo;
  video.displayWidth = 85;
  video.displayHeight = 48;
  video.interlaced = true;
  video.isDefault = 1;
  video.language = "eng";
  MkvTrackInfo audio = kAudio;
  audio.name = "Récit 🎬";
  audio.language = "fre";
  MkvTrackInfo text = kText;
  // A blank language has to come out as "und".
  text.language = " ";
  // Chapter times are in nanoseconds. The first chapter has no end, so the file stores only one,
  // and FFmpeg ends the first where the second starts, at 1.5 s.
  for (const MkvChapterInfo& chapter : {MkvChapterInfo{.uid = 1, .language = "jpn", .title = "序章"},
                                        {.uid = 2, .start = 1'500'000'000, .end = 2'000'000'000}}) {
    ASSERT_TRUE(writer_->AddChapter(&chapter));
  }
  Begin({video, audio, text});
  ASSERT_TRUE(Write(1, {}));
  // Ends at 500 + 1750 = 2250 ms, which makes it the end of the whole file.
  ASSERT_TRUE(Write(2, {.pts = 500, .key = false, .blockDuration = 1750}));

  const MkvListing listing(Finish());
  EXPECT_THAT(listing.ValuesOf("Document type"), ElementsAre("matroska"));
  EXPECT_THAT(listing.ValuesOf("Duration"), ElementsAre("00:00:02.250000000"));
  EXPECT_THAT(listing.ValuesOf("Language"), ElementsAre("eng", "fre", "und"));
  EXPECT_THAT(listing.ValuesOf("\"Default track\" flag"), ElementsAre("1", "0", "0"));
  EXPECT_THAT(listing.ValuesOf("Display width"), ElementsAre("85"));
  EXPECT_THAT(listing.ValuesOf("Interlaced"), ElementsAre(StartsWith("1")));
  EXPECT_THAT(listing.ValuesOf("Block duration"), ElementsAre("00:00:01.750000000"));
  EXPECT_THAT(listing.ValuesOf("Chapter time end"), ElementsAre("00:00:02.000000000"));
  EXPECT_TRUE(MkvmergeAccepts(file_, 3));

  const MediaFile media = ReadMedia(file_, Depth::Packets);
  EXPECT_EQ(media.Audio().tags.at("title"), "Récit 🎬");
  EXPECT_THAT(media.chapters, ElementsAre(FieldsAre(0, 1.5, "序章"), FieldsAre(1.5, 2, "")));
}

TEST_F(Dorvel, CuesAndSeekHeadPointAtWhatTheyName) {
  // The muxer starts at byte 8 of the stream, so when it seeks back it must not take the stream's
  // start for its own. The readers get the file without these bytes.
  output_.Write("not ours", 8);
  Begin({kVideo, kAudio});
  for (int64_t time = 0; time < 24'000; time += 500) {
    ASSERT_TRUE(Write(0, {.pts = time, .key = time % 8000 == 0}));
    ASSERT_TRUE(Write(1, {.pts = time}));
  }
  Finish();
  WriteFile(file_, std::span(output_.bytes).subspan(8));

  const MkvListing listing(file_);
  // Matroska counts positions from the first byte of the segment's data, and the seek head is the
  // first element there.
  const uint64_t segmentStart = listing.PositionOf("Seek head");
  const auto at = [&](uint64_t position, size_t size) {
    const auto first = output_.bytes.begin() + 8 + segmentStart + position;
    return Bytes(first, first + size);
  };

  std::vector<Bytes> sought;
  for (const std::string& position : listing.ValuesOf("Seek position")) sought.push_back(at(std::stoull(position), 4));
  EXPECT_THAT(sought, ElementsAre(Bytes{0x15, 0x49, 0xA9, 0x66}, Bytes{0x16, 0x54, 0xAE, 0x6B},
                                  Bytes{0x1C, 0x53, 0xBB, 0x6B}));  // Info, Tracks, Cues

  ASSERT_THAT(listing.ValuesOf("Cue time"),
              ElementsAre("00:00:00.000000000", "00:00:08.000000000", "00:00:16.000000000"));
  for (size_t cue = 0; cue < 3; ++cue) {
    // A cluster's header takes 12 bytes, 4 of ID and 8 of size, and the cue's relative position
    // counts from the end of that header.
    const uint64_t cluster = std::stoull(listing.ValuesOf("Cue cluster position").at(cue));
    const uint64_t block = cluster + 12 + std::stoull(listing.ValuesOf("Cue relative position").at(cue));
    EXPECT_EQ(at(cluster, 4), (Bytes{0x1F, 0x43, 0xB6, 0x75}));
    // 0xA3 is a SimpleBlock and 0x8E a size of 14, which is 4 bytes of block header and 10 of
    // payload. Then come track 1, a time of 0 relative to the cluster, and the key frame flag.
    EXPECT_EQ(at(block, 6), (Bytes{0xA3, 0x8E, 0x81, 0, 0, 0x80}));  // a key frame of track 1 at the cluster's time
  }
  // A key frame begins a cluster every 8 seconds, and the limit splits each of those stretches in
  // two, which makes 3 x 2 = 6.
  EXPECT_THAT(listing.ValuesOf("Cluster timestamp"), SizeIs(6));  // 5 seconds at most
  // The last frames start at 23,500 ms and carry no duration, so the remaining 500 ms must come
  // from the spacing of the pictures.
  EXPECT_THAT(listing.ValuesOf("Duration"), ElementsAre("00:00:24.000000000"));
}

TEST_F(Dorvel, SoundAloneIsIndexedEverySecond) {
  Begin({kAudio});
  // All 300 frames are key frames, so a cue for each would make 300 instead of 3.
  for (int64_t time = 0; time < 3000; time += 10) ASSERT_TRUE(Write(0, {.pts = time, .duration = 10}));
  EXPECT_THAT(MkvListing(Finish()).ValuesOf("Cue time"), SizeIs(3));
}

TEST_F(Dorvel, LearnsAConstantFrameRateFromRoundedTimes) {
  const auto defaultDuration = [&](double rate, int missingFrame = -1) {
    Restart();
    Begin({kVideo});
    // At 30 pictures a second the rounded times are 0, 33, 67 and 100, with gaps of 33 and 34 ms,
    // from which the muxer has to find 33.333333.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(i == missingFrame || Write(0, {.pts = std::llround(i * 1000 / rate)}));
    return MkvListing(Finish()).ValuesOf("Default duration");
  };
  EXPECT_THAT(defaultDuration(30), ElementsAre(StartsWith("00:00:00.033333333")));
  EXPECT_THAT(defaultDuration(30000.0 / 1001), ElementsAre(StartsWith("00:00:00.033366667")));
  EXPECT_THAT(defaultDuration(12.5), ElementsAre(StartsWith("00:00:00.080000000")));
  // Without picture 50 the times jump from 1960 to 2040 ms, so the rate is not constant and no
  // duration may be stated.
  EXPECT_THAT(defaultDuration(25, 50), IsEmpty());
}

TEST_F(Dorvel, KeepsTimesThatAreFarApartOrOutOfOrder) {
  Begin({kVideo, kAudio, kText});
  ASSERT_TRUE(Write(0, {.pts = 0, .dts = -80}));
  ASSERT_TRUE(Write(0, {.pts = -40, .key = false}));
  ASSERT_TRUE(Write(0, {.pts = 100'000}));
  // A block stores its time as a signed 16-bit distance from its cluster, and 67,232 - 100,000 =
  // -32,768 just fits. The subtitle, 1 ms earlier, does not and needs another cluster.
  ASSERT_TRUE(Write(1, {.pts = 67'232}));  // the last that fits into the picture's cluster
  ASSERT_TRUE(Write(2, {.pts = 67'231, .blockDuration = 10}));
  ASSERT_TRUE(Write(0, {.pts = 100'040}));
  // About 463 days, more milliseconds than 32 bits can count.
  ASSERT_TRUE(Write(1, {.pts = 40'000'000'000}));

  // Blocks stand in the order of the calls, not of their times.
  EXPECT_THAT(MkvListing(Finish()).BlockTracks(), ElementsAre("1", "1", "1", "2", "3", "1", "2"));
  EXPECT_TRUE(MkvmergeAccepts(file_, 3));
  const MediaFile media = ReadMedia(file_, Depth::Packets);
  EXPECT_THAT(TimesMs(media.Video()), ElementsAre(0, _, 100'000, 100'040));  // FFmpeg reports no time below 0
  EXPECT_THAT(TimesMs(media.Audio()), ElementsAre(67'232, 40'000'000'000));
  EXPECT_THAT(TimesMs(media.Subtitles()), ElementsAre(67'231));
}

TEST_F(Dorvel, ReorderedPicturesOfAVfwTrackPlayAtTheirTimes) {
  const std::string source = folder_ / "source.m4v";
  RunCommand(
      {"ffmpeg", "-f", "lavfi", "-i", "testsrc=d=0.4:s=64x48", "-c:v", "mpeg4", "-bf", "2", "-f", "m4v", source});
  const MediaFile reordered = ReadMedia(source, Depth::Packets);

  // A BITMAPINFOHEADER of 40 bytes, little-endian: its own size, 64 x 48, one plane, 24 bits and
  // the codec's four letters. The fields after those stay zero.
  Bytes bitmapInfo{40, 0, 0, 0, 64, 0, 0, 0, 48, 0, 0, 0, 1, 0, 24, 0, 'F', 'M', 'P', '4'};
  bitmapInfo.resize(40);
  MkvTrackInfo track = WithCodec(kVideo, "V_MS/VFW/FOURCC");
  track.codecPrivate = bitmapInfo.data();
  track.codecPrivateSize = 40;
  Begin({track});
  // Packets come in decoding order. In the order I P B B, the first B picture is coded third but
  // shown at 40 ms. Counting from -40 gives it a dts of 40, while counting from 0 would give 80,
  // later than its own pts.
  int64_t dts = -40;
  for (const StoredPacket& packet : reordered.Video().packets) {
    ASSERT_TRUE(
        Write(0, {.pts = packet.pts / kTicksPerMs, .dts = dts, .key = packet.keyFrame, .payload = packet.data}));
    dts += 40;
  }

  const MediaFile media = ReadMedia(Finish());
  ASSERT_THAT(media.Video().pictures, SizeIs(10));
  // The last one comes out of the decoder with no packet to take a time from.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(media.Video().pictures[i].time, i * 0.04, 0.001) << i;
  EXPECT_TRUE(MkvmergeAccepts(file_, 1));
}

TEST_F(Dorvel, NumbersMoreTracksThanOneByteHolds) {
  // A track number of one byte ends at 126, as the value with all bits set is reserved. Each track
  // gets a payload of its own length and content, so a mix-up would show.
  Begin(std::vector(130, kAudio));
  for (uint8_t track = 0; track < 130; ++track) ASSERT_TRUE(Write(track, {.payload = Bytes(track + 1, track)}));

  const MediaFile media = ReadMedia(Finish(), Depth::Packets);
  for (uint8_t track = 0; track < 130; ++track) {
    EXPECT_THAT(media.Audio(track).packets, ElementsAre(Field(&StoredPacket::data, Bytes(track + 1, track))));
  }
  EXPECT_TRUE(MkvmergeAccepts(file_, 130));
}

TEST_F(Dorvel, HoldsNoFrameBackAndLeavesAnUnfinishedFileReadable) {
  Begin({kAudio});
  for (size_t count = 1; count <= 7; ++count) {
    ASSERT_TRUE(Write(0, {.pts = static_cast<int64_t>(count), .payload = Bytes(1'000'000)}));
    // Every payload so far must already be in the stream when Write returns.
    ASSERT_GT(output_.bytes.size(), count * 1'000'000);
  }
  WriteFile(file_, output_.bytes);
  // Read before Finish, so the file has to be usable without anything that only Finish fills in.
  EXPECT_EQ(ReadMedia(file_, Depth::Packets).Audio().PayloadBytes(), 7'000'000);
  // The frames span only 6 ms, so it is the amount of data that starts the second cluster.
  EXPECT_THAT(MkvListing(Finish()).ValuesOf("Cluster timestamp"), SizeIs(2));
}

TEST_F(Dorvel, RefusesTracksThatCouldNeverPlay) {
  // Besides the two without a codec ID, these fail because the track has no codecPrivate.
  // "V_MS/VFW/FOURCC" is accepted elsewhere in these tests, where it has one.
  for (const char* codecId : {"", "V_MS/VFW/FOURCC", "V_MPEG4/ISO/AVC", "V_THEORA", "V_QUICKTIME", "V_UNCOMPRESSED",
                              "V_REAL/RV20", static_cast<const char*>(nullptr)}) {
    const MkvTrackInfo track = WithCodec(kVideo, codecId);
    EXPECT_FALSE(writer_->AddTrack(&track)) << codecId;
  }
  for (const char* codecId : {"A_MS/ACM", "A_VORBIS", "A_FLAC", "A_REAL/COOK"}) {
    const MkvTrackInfo track = WithCodec(kAudio, codecId);
    EXPECT_FALSE(writer_->AddTrack(&track)) << codecId;
  }
  for (const MkvTrackType type : {MkvTrackType::Video, MkvTrackType::Audio, MkvTrackType{2}}) {
    const MkvTrackInfo withoutSizeOrRate{.type = type, .codecId = "V_VP8"};
    EXPECT_FALSE(writer_->AddTrack(&withoutSizeOrRate));
  }
  // None of the refused tracks counts, so there is no track to write a header for, and the stream
  // stays empty.
  EXPECT_FALSE(writer_->WriteHeader());
  EXPECT_THAT(output_.bytes, IsEmpty());
}

TEST_F(Dorvel, WebMTakesOnlyItsOwnCodecs) {
  // This comes before the tracks because AddTrack is where the codecs are checked.
  writer_->SetWebM(1);
  for (const MkvTrackInfo& track : {WithCodec(kVideo, "V_MPEG2"), kAudio, kText})
    EXPECT_FALSE(writer_->AddTrack(&track));
  Begin({kVideo});
  EXPECT_THAT(MkvListing(Finish()).ValuesOf("Document type"), ElementsAre("webm"));
}

TEST_F(Dorvel, RefusesBadFramesAndCallsOutOfOrderAndGoesOn) {
  EXPECT_FALSE(Write(0, {}));
  EXPECT_FALSE(writer_->Finish());
  Begin({kAudio, WithCodec(kAudio, "A_AAC")});
  EXPECT_FALSE(writer_->AddTrack(&kVideo));
  EXPECT_FALSE(writer_->WriteHeader());

  EXPECT_FALSE(Write(2, {}));
  EXPECT_FALSE(Write(1, {})) << "neither the track nor the frame has a configuration";
  // Starts like an ADTS header but ends after 4 of its at least 7 bytes, so no configuration can
  // be taken from it.
  EXPECT_FALSE(Write(1, {.payload = {0xFF, 0xF1, 0x4C, 0x80}}));
  EXPECT_FALSE(Write(0, {.payload = {}}));
  // A cluster's time cannot be negative, so -32,768 is the lowest time that a block can hold, and
  // -32,769 is just below it.
  for (const int64_t time : {kNoTime, int64_t{-32769}, INT64_MAX}) EXPECT_FALSE(Write(0, {.pts = time}));
  EXPECT_FALSE(Write(0, {.blockDuration = INT64_MAX}));
  EXPECT_FALSE(writer_->WriteFrame(0, nullptr, 0, 0));
  // The refusals before must not have harmed the muxer. The listing then shows this one block, so
  // none of the refused frames left a trace.
  EXPECT_TRUE(Write(0, {.pts = 5}));

  EXPECT_THAT(MkvListing(Finish()).BlockTracks(), ElementsAre("1"));
  EXPECT_FALSE(Write(0, {.pts = 6}));
  EXPECT_FALSE(writer_->Finish());
}

TEST_F(Dorvel, FailsForGoodWhenASeekFails) {
  Begin({kAudio});
  ASSERT_TRUE(Write(0, {}));
  output_.FailCall(output_.calls);
  // At 6000 ms the frame is past the 5 seconds that a cluster may span, so a new cluster is due
  // and the muxer has to use the stream while the failure is armed.
  EXPECT_FALSE(Write(0, {.pts = 6000}));
  // The error sticks: the file cannot be finished after it.
  EXPECT_FALSE(writer_->Finish());
}

}  // namespace
}  // namespace Testing
