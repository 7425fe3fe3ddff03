// The files that people make: each plays, is complete and is in sync.
#include "fixture.h"

namespace Testing {
namespace {

// What a row asks for, and the codec names that must be found in the file. The two can differ:
// libvpx is an encoder, and its stream reads back as vp8. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct Target {
  const char* name;
  const char* format;
  VideoSettings video;
  AudioSettings audio;
  const char* videoDecoder;
  const char* audioDecoder;
};

// Settings left out keep the defaults of the fixture: {"h264"} is 192 by 144 at 25 pictures a
// second, and {"mp3", 44100} has two channels at 192'000 bit/s.
const Target kTargets[] = {
    {"Mp4", "mp4", {"h264"}, {"aac"}, "h264", "aac"},
    {"Mov", "mov", {"mjpeg"}, {"pcm_s24le"}, "mjpeg", "pcm_s24le"},
    {"Avi", "avi", {"mpeg4"}, {"mp3", 44100}, "mpeg4", "mp3"},
    {"Flv", "flv", {"flv"}, {"mp3", 44100}, "flv1", "mp3"},
    {"Asf", "asf", {"wmv2"}, {"wmav2", 44100}, "wmv2", "wmav2"},
    {"MpegTs", "mpegts", {"h264"}, {"ac3"}, "h264", "ac3"},
    {"Ogg", "ogg", {"theora"}, {"vorbis"}, "theora", "vorbis"},
    {"ThreeGp", "3gp", {"h263", 176, 144}, {"aac", 22050, 2, 96'000}, "h263", "aac"},
    {"Vcd", "vcd", {"mpeg1video", 352, 288}, {"mp2", 44100, 2, 224'000}, "mpeg1video", "mp2"},
    {"Svcd", "svcd", {"mpeg2video", 480, 576}, {"mp2", 44100, 2, 224'000}, "mpeg2video", "mp2"},
    {"Dvd", "dvd", {"mpeg2video", 720, 576, 25, 6000}, {"ac3"}, "mpeg2video", "ac3"},
    {"Dts", "mpegts", {"mpeg2video"}, {"dts", 48000, 2, 1'411'200}, "mpeg2video", "dts"},
    {"NewerEncoders", "matroska", {"libvpx"}, {"libopus"}, "vp8", "opus"},
};

using Formats = ExportTable<Target>;
INSTANTIATE_TEST_SUITE_P(Export, Formats, testing::ValuesIn(kTargets), kRowName);

// <Ext/> makes every key read as "not set", and that must not turn anything on: FLV, WMV, H.263 and MPEG-1 refuse to
// open with interlacing.
TEST_P(Formats, PlayWithEveryPictureAndAllOfTheSound) {
  const Target& target = GetParam();
  // The clip has the size that the profile asks for, so the pictures need no scaling on their way
  // into the file.
  const Clip clip{.pictures = 30, .width = target.video.width, .height = target.video.height};
  const MediaFile media = RoundTrip(Profile(target.format, Video(target.video) + Audio(target.audio) + Ext("")), clip);

  EXPECT_EQ(media.Video().codec, target.videoDecoder);
  EXPECT_EQ(media.Video().width, target.video.width);
  EXPECT_EQ(media.Video().height, target.video.height);
  EXPECT_TRUE(ShowsClip(media.Video(), clip));
  EXPECT_FALSE(media.Video().pictures.at(0).interlaced);
  EXPECT_EQ(media.Audio().codec, target.audioDecoder);
  EXPECT_EQ(media.Audio().sound.sampleRate, target.audio.sampleRate);
  EXPECT_TRUE(PlaysClip(media.Audio(), clip));
}

// The profile asks for frameRate and the file must play at playedRate: on an NTSC VCD, 30 becomes
// 30000 / 1001.0. The fields from gop on are expected in the file and never go into the profile.
struct Disc {
  const char* name;
  const char* format;
  const char* codec;
  double frameRate;
  double playedRate;
  int gop;
  size_t packSize;
  int muxRate;  // bit/s, or 0 where the muxer works it out
  int videoRate;
  int bufferBits;
  double preload;
};

const Disc kDiscs[] = {
    {"VcdPal", "vcd", "mpeg1video", 25, 25, 15, 2324, 1'411'200, 1'150'000, 327'680, 0.44},
    {"VcdNtsc", "vcd", "mpeg1video", 30, 30000 / 1001.0, 18, 2324, 1'411'200, 1'150'000, 327'680, 0.44},
    {"Svcd", "svcd", "mpeg2video", 25, 25, 15, 2324, 0, 2'516'000, 1'835'008, 0.5},
    {"DvdPal", "dvd", "mpeg2video", 25, 25, 15, 2048, 10'080'000, 10'000'000, 1'835'008, 0.5},
    {"DvdNtsc", "dvd", "mpeg2video", 29.97, 30000 / 1001.0, 18, 2048, 10'080'000, 10'000'000, 1'835'008, 0.5},
};

// Reads up to 32 bits as one number, the highest bit of each byte first. Bit 83, for instance,
// lies in byte 10, and a shift by 7 - 83 % 8 = 4 brings it to the lowest place. Reading past the
// end throws.
uint32_t BitsAt(const Bytes& bytes, size_t firstBit, int count) {
  uint32_t value = 0;
  for (size_t bit = firstBit; count--; ++bit) value = value << 1 | (bytes.at(bit / 8) >> (7 - bit % 8) & 1);
  return value;
}

// From the first pack header, which MPEG-1 and MPEG-2 lay out differently.
uint32_t MuxRateOf(const Bytes& file) { return 400 * BitsAt(file, BitsAt(file, 32, 2) == 1 ? 80 : 73, 22); }

using DiscPresets = ExportTable<Disc>;
INSTANTIATE_TEST_SUITE_P(Export, DiscPresets, testing::ValuesIn(kDiscs), kRowName);

// The profile asks for a gop of 5 and, by default, for 2000 kbit/s. Neither agrees with any row,
// so the file shows whose values won.
TEST_P(DiscPresets, HoldOverTheProfile) {
  const Disc& disc = GetParam();
  const Clip clip{.pictures = 40, .frameRate = disc.playedRate};
  const MediaFile media =
      RoundTrip(Profile(disc.format, Video({.codec = disc.codec, .frameRate = disc.frameRate}) + Ext("gop='5'")), clip);

  const Stream& video = media.Video();
  ASSERT_TRUE(ShowsClip(video, clip));
  for (int i = 0; i < clip.pictures; ++i) EXPECT_EQ(video.pictures[i].type == 'I', i % disc.gop == 0) << i;
  EXPECT_NEAR(static_cast<double>(video.packets[0].dts) / kTicksPerSecond, disc.preload, 1e-4);

  const Bytes& sequenceHeader = video.packets[0].data;
  // The bit offsets below count from this start code and mean nothing without it. The rate is held
  // in units of 400 bit/s and the buffer in units of 16384 bits, so a VCD has 2875 and 20 there.
  ASSERT_EQ(BitsAt(sequenceHeader, 0, 32), 0x1B3U);
  EXPECT_EQ(BitsAt(sequenceHeader, 64, 18) * 400, disc.videoRate);
  EXPECT_EQ(BitsAt(sequenceHeader, 83, 10) * 16384, disc.bufferBits);

  const Bytes bytes = ReadFile(file);
  EXPECT_EQ(bytes.size() % disc.packSize, 0U);
  // A file size that divides evenly does not prove that the packs are aligned, so the start of
  // each one is looked at.
  for (size_t at = 0; at < bytes.size(); at += disc.packSize) {
    ASSERT_THAT(BitsAt(bytes, at * 8, 32), testing::AnyOf(0x1BAU, 0U)) << "neither a pack nor padding at " << at;
  }
  if (disc.muxRate) {
    EXPECT_EQ(MuxRateOf(bytes), disc.muxRate);
  }
}

TEST_F(ExportTest, PlainProgramStreamsGetAHighMuxRate) {
  for (const char* format : {"mpeg", "vob"}) {
    ASSERT_TRUE(ExportClip(Profile(format, Video({"mpeg2video"})), file));
    EXPECT_EQ(MuxRateOf(ReadFile(file)), 20'000'000U) << format;
  }
}

// Width alone does not decide: 1440 is 160 from 1280 and 480 from 1920, yet 1440 by 1080 must
// become 1920 by 1080.
TEST_F(ExportTest, DnxhdMovesToTheNearerOfItsTwoSizes) {
  const Clip clip{.pictures = 2};
  const MediaFile small = RoundTrip(Profile("mov", Video({"dnxhd", 1024, 768, 25, 60'000})), clip);
  EXPECT_EQ(small.Video().width, 1280);
  EXPECT_EQ(small.Video().height, 720);
  EXPECT_TRUE(ShowsClip(small.Video(), clip));

  const MediaFile large = RoundTrip(Profile("mov", Video({"dnxhd", 1440, 1080, 25, 120'000})), clip);
  EXPECT_EQ(large.Video().width, 1920);
  EXPECT_EQ(large.Video().height, 1080);
  EXPECT_TRUE(ShowsClip(large.Video(), clip));
}

struct SyncCase {
  const char* name;
  const char* format;
  VideoSettings video;
  AudioSettings audio;
};

const SyncCase kSyncCases[] = {
    {"Mp4", "mp4", {"h264"}, {"aac"}},
    {"Mp4ResampledAtNtscRate", "mp4", {.codec = "mpeg4", .frameRate = 30000 / 1001.0}, {"aac", 44100}},
    {"MpegTsAc3", "mpegts", {"h264"}, {"ac3"}},
    {"MpegTsAac", "mpegts", {"h264"}, {"aac"}},
    {"Dvd", "dvd", {"mpeg2video"}, {"mp2"}},
    {"Asf", "asf", {"mpeg4"}, {"wmav2"}},
};

using Sync = ExportTable<SyncCase>;
INSTANTIATE_TEST_SUITE_P(Export, Sync, testing::ValuesIn(kSyncCases), kRowName);

TEST_P(Sync, FlashAndBeepComeTogetherWithBFrames) {
  const SyncCase& row = GetParam();
  // B pictures are stored in another order than they are shown, which is where picture and sound
  // can drift apart. The flash is at picture 37, or 1.48 seconds in at 25 pictures a second.
  const MediaFile media = RoundTrip(Profile(row.format, Video(row.video) + Audio(row.audio) + Ext("bframes='2'")),
                                    {.pictures = 50, .frameRate = row.video.frameRate, .flashAt = 37});

  // An encoder that ignored bframes would make the check below pass without testing anything.
  EXPECT_THAT(media.Video().pictures, testing::Contains(testing::Field(&DecodedPicture::type, 'B')));
  // In milliseconds. A slip of a single picture would be 40 at 25 pictures a second, far outside
  // the 2 allowed.
  EXPECT_NEAR(BeepAfterFlashMs(media.Video(), media.Audio()), 0, 2);
}

}  // namespace
}  // namespace Testing
