// Every sample reaches the encoder exactly once, whatever its format.
#include <algorithm>
#include <cmath>

#include "fixture.h"

namespace Testing {
namespace {

// What Snr gives for sound that comes back unchanged. As the least value of a row it demands a
// lossless way through, and with EXPECT_EQ it demands the same of a whole file.
constexpr double kExact = 199;

// ADPCM takes whole blocks only, and its last is filled up with silence. The others take a short last frame.
constexpr bool kWholeBlocks = false;

struct SampleCase {
  const char* name;  // the codec
  const char* format;
  // What the host hands over, often not what the codec stores: pcm_s8 is fed with 16 bits and
  // pcm_s24be with 32, so the conversion is tested along with the encoder.
  SampleFormat source;
  // The precision of the tone, no finer than both the source and the codec can carry. ALAC gets
  // 24-bit samples with a 16-bit tone, and 32-bit floats get 24 bits, the width of their mantissa.
  // Otherwise correct rounding would look like a loss.
  int bits;
  // In decibels. The rows that set 35 are the lossy ones: A-law, mu-law and ADPCM.
  double minSnr = kExact;
  bool keepsLength = true;
};

const SampleCase kSampleCases[] = {
    {"pcm_u8", "wav", SampleFormat::U8, 8},         {"pcm_s8", "mov", SampleFormat::S16, 8},
    {"pcm_s16le", "wav", SampleFormat::S16, 16},    {"pcm_s16be", "aiff", SampleFormat::Float, 16},
    {"pcm_s24le", "wav", SampleFormat::S24, 24},    {"pcm_s24be", "aiff", SampleFormat::S32, 24},
    {"pcm_s32le", "wav", SampleFormat::S32, 32},    {"pcm_f32le", "wav", SampleFormat::Float, 24},
    {"pcm_f64le", "wav", SampleFormat::Double, 40}, {"pcm_alaw", "wav", SampleFormat::S16, 16, 35},
    {"pcm_mulaw", "au", SampleFormat::S16, 16, 35}, {"adpcm_ms", "wav", SampleFormat::S16, 16, 35, kWholeBlocks},
    {"flac", "flac", SampleFormat::S16, 16},        {"alac", "ipod", SampleFormat::S24, 16},
    {"tta", "matroska", SampleFormat::S16, 16},     {"wavpack", "matroska", SampleFormat::S16, 16},
};

using Samples = ExportTable<SampleCase>;
INSTANTIATE_TEST_SUITE_P(Export, Samples, testing::ValuesIn(kSampleCases), kRowName);

TEST_P(Samples, ComeBackWithOnlySilenceBehindThem) {
  const SampleCase& row = GetParam();
  // 13 pictures last 0.52 s, or 24,960 samples. Blocks of 777 leave a last one of 96, so the
  // host's blocks and the encoder's frames hardly ever end together.
  const Clip clip{.pictures = 13, .sampleFormat = row.source, .toneBits = row.bits, .blockSize = 777};
  const Sound expected = clip.MakeSound();
  const Sound actual = RoundTrip(Profile(row.format, Audio({row.name})), clip).Audio().sound;

  EXPECT_GE(Snr(expected, actual), row.minSnr);
  // This must stop the test, because the search for silence below starts where the expected
  // samples end and would otherwise start beyond the end of the vector.
  ASSERT_GE(actual.Count(), expected.Count());
  if (row.keepsLength) {
    EXPECT_EQ(actual.Count(), expected.Count());
  }
  // A lossy codec may ring on a little after the tone, so exact zeros are asked of the lossless
  // rows only.
  if (row.minSnr == kExact) {
    EXPECT_TRUE(std::all_of(actual.samples.begin() + std::ssize(expected.samples), actual.samples.end(),
                            [](double sample) { return sample == 0; }));
  }
}

using Sounds = ExportTest;

TEST_F(Sounds, BlockSizeMakesNoDifference) {
  const std::string profile = Profile("adts", Audio({"aac"}));
  ASSERT_TRUE(ExportClip(profile, file, {.pictures = 8, .blockSize = 1024}));
  const Bytes expected = ReadFile(file);
  // An AAC frame has 1024 samples. The sizes stand for one call per sample, one sample short of a
  // frame, and more than the whole sound of 15,360 samples in one call. The files must agree to
  // the byte.
  for (const int blockSize : {1, 1023, 100'000}) {
    ASSERT_TRUE(ExportClip(profile, file, {.pictures = 8, .blockSize = blockSize}));
    EXPECT_TRUE(ReadFile(file) == expected) << blockSize;
  }
}

// 240,000 samples, which no encoder's frame divides.
TEST_F(Sounds, FiveSecondsStayFiveSecondsWhereTheEncoderTakesAShortLastFrame) {
  const Clip clip{.pictures = 125};
  // Matroska comes twice for FLAC because lib_matroska is a separate writer, which must keep the
  // length of the short last frame by itself.
  for (const auto& [format, codec] : {std::pair{"wav", "pcm_s16le"},
                                      {"flac", "flac"},
                                      {"matroska", "flac"},
                                      {"lib_matroska", "flac"},
                                      {"mp4", "alac"}}) {
    EXPECT_EQ(RoundTrip(Profile(format, Audio({codec})), clip).Audio().sound.Count(), 240'000)
        << format << " " << codec;
  }
}

TEST_F(Sounds, AWholeNumberOfBlocksGetsNoPadding) {
  // One second at 8192 Hz is 8 x 1024 samples. An end-of-pass flush that added a block even with
  // nothing left over would show as a longer sound.
  const Clip clip{.pictures = 25, .sampleRate = 8192};
  EXPECT_EQ(RoundTrip(Profile("wav", Audio({.sampleRate = 8192})), clip).Audio().sound.Count(), 8192);
}

// With no padding to push them out, the last samples would stay in the encoder's filter bank.
TEST_F(Sounds, SoundThatFillsTheLastFrameIsNotCutShort) {
  for (const AudioSettings& audio : {AudioSettings{"mp2"}, {"ac3"}, {"wmav2"}, {"dts", 48000, 2, 1'411'200}}) {
    // 18432 samples: a whole number of frames for each.
    const Clip clip{.pictures = 48, .frameRate = 125};
    EXPECT_TRUE(PlaysClip(RoundTrip(Profile("avi", Audio(audio)), clip).Audio(), clip, 20)) << audio.codec;
  }
}

// The resampler holds back a few samples, which the end of the pass must fetch.
TEST_F(Sounds, ResamplingNeitherShiftsNorShortens) {
  for (const auto& [from, to] : {std::pair(44100, 48000), std::pair(96000, 8000), std::pair(8000, 44100)}) {
    const Sound actual = RoundTrip(Profile("wav", Audio({.sampleRate = to})), {.sampleRate = from}).Audio().sound;
    // The reference is made at the target rate and not resampled, so a delay or a missing end
    // lowers the ratio just as noise would.
    EXPECT_GT(Snr(Tone(1, to), actual), 45) << from << " to " << to;
  }
}

TEST_F(Sounds, SixChannelsKeepTheirPlaces) {
  const Clip clip{.pictures = 10, .channels = 6};
  // FLAC loses nothing, so here all six channels must match exactly, the low-frequency one
  // included.
  EXPECT_TRUE(PlaysClip(RoundTrip(Profile("flac", Audio({"flac", 48000, 6})), clip).Audio(), clip, kExact));
  // The lossy codecs cut the low-frequency channel off below its tone, which leaves five sixths: 7.8 dB. Two channels
  // that changed places would leave under 3.
  for (const AudioSettings& audio :
       {AudioSettings{"ac3", 48000, 6, 448'000}, {"dts", 48000, 6, 1'411'200}, {"aac", 48000, 6, 384'000}}) {
    // One lost channel of six leaves an error of a sixth of the power, and 10 log 6 = 7.8 dB. Two
    // swapped channels with unrelated tones leave an error of four sixths, at most 1.8 dB, so a
    // limit of 7 tells the two apart.
    EXPECT_TRUE(PlaysClip(RoundTrip(Profile("matroska", Audio(audio)), clip).Audio(), clip, 7)) << audio.codec;
  }
}

TEST_F(Sounds, AnAppleTvProfileAddsAnAc3TrackFedByTheSameCalls) {
  const Clip clip{.sampleRate = 44100};
  const std::string elements = Video({"h264"}) + Audio({"aac", 44100});
  // The name is matched by case: "apple tv" adds nothing, while "Apple TV" within a longer name
  // does.
  EXPECT_EQ(RoundTrip(Profile("mp4", elements, "apple tv"), clip).streams.size(), 2U);

  const MediaFile media = RoundTrip(Profile("mp4", elements, "HD for Apple TV 3"), clip);
  ASSERT_EQ(media.streams.size(), 3U);
  EXPECT_EQ(media.Audio(0).codec, "aac");
  EXPECT_TRUE(PlaysClip(media.Audio(0), clip));

  // A copy, because its sound is cut down to two channels below.
  Stream surround = media.Audio(1);
  EXPECT_EQ(surround.codec, "ac3");
  EXPECT_EQ(surround.sound.channels, 6);
  EXPECT_EQ(surround.sound.sampleRate, 44100);
  EXPECT_NEAR(static_cast<double>(surround.bitRate), 448'000, 1000);
  // The track has six channels but the clip only two, so the comparison is made with the first
  // two, which must carry the clip's sound.
  surround.sound = FirstChannels(surround.sound, 2);
  EXPECT_TRUE(PlaysClip(surround, clip));
}

TEST_F(Sounds, WildFloatsNeitherHangNorStopAnEncoder) {
  Exporter exporter(Profile("mp4", Audio({"aac"})));
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  // Full scale for floats is 1, so all of these are far out of range. 1e30 still fits a float, and
  // the last two are infinity and not-a-number, which would spoil any sum they enter.
  for (const double value : {1e3, 1e6, -1e8, 1e10, 1e30, HUGE_VAL, std::nan("")}) {
    const Sound wild{.samples = std::vector(2 * 4800, value)};
    EXPECT_TRUE(Succeeded(muxer.WriteAudio(0, AudioBlock(wild, 0, 4800, SampleFormat::Float).Get()))) << value;
  }
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  ASSERT_TRUE(exporter.Close());
  // Seven blocks of 4800 samples at 48 kHz are 0.7 s, so no block may be dropped. The tolerance
  // leaves room for one AAC frame of about 0.021 s.
  EXPECT_NEAR(ReadMedia(file).Audio().sound.Seconds(), 0.7, 0.03);
}

TEST_F(Sounds, UnusableBlocksAreRefusedAndHarmNothing) {
  const std::pair<const char*, void (*)(Host::AudioBlock&)> damages[] = {
      {"unknown format", [](Host::AudioBlock& b) { b.format = static_cast<SampleFormat>(4); }},
      {"no rate", [](Host::AudioBlock& b) { b.sampleRate = 0; }},
      {"no channels", [](Host::AudioBlock& b) { b.channels = 0; }},
      {"negative count", [](Host::AudioBlock& b) { b.sampleCount = -1; }},
      {"no samples", [](Host::AudioBlock& b) { b.samples = nullptr; }},
  };
  const Sound tone = Tone(0.1);
  // 4800 samples shared among five rows give 960 each, so the good blocks together make up the
  // whole tone.
  const int blockSize = tone.Count() / static_cast<int>(std::size(damages));
  Exporter exporter(Profile("wav", Audio()));
  ASSERT_TRUE(exporter.Open(file));
  IEncodingMuxer& muxer = *exporter->DoEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));
  for (int first = 0; const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    // A block of no samples is valid and adds nothing, unlike a negative count.
    EXPECT_TRUE(Succeeded(muxer.WriteAudio(0, AudioBlock(tone, first, 0).Get())));
    AudioBlock block(tone, first, blockSize);
    first += blockSize;
    EXPECT_TRUE(Succeeded(muxer.WriteAudio(0, block.Get())));
    // The block just accepted is damaged in one field and sent again, so the refusal can only be
    // due to that field.
    damage(*block);
    EXPECT_REFUSED(muxer.WriteAudio(0, block.Get()), errBadParam);
  }
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  ASSERT_TRUE(exporter.Close());
  // A refused block that left even one sample behind, or a good one that was lost after a refusal,
  // would shift the rest of the tone and break the exact match.
  EXPECT_EQ(Snr(tone, ReadMedia(file).Audio().sound), kExact);
}

}  // namespace
}  // namespace Testing
