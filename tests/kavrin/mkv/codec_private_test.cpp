/*
 * Compares hand-written byte strings with what the codec private builders return for each family
 * of codecs, then feeds cut and altered input through them. The AVC, Xiph, FLAC and QuickTime
 * tests also hand a builder its own result and expect it back unchanged; what a format cannot hold
 * must give an empty result. The wave, bitmap and QuickTime tests reuse one AVCodecContext and
 * change it step by step, so the order of the assignments matters.
 */
#include "mkv/codec_private.h"

#include <gmock/gmock.h>

#include <random>

#include "common/pictures.h"
#include "kavrin/errors.h"
#include "mkv/block_payload.h"

namespace Quenta {
namespace {

using namespace KavrinLib;
using ::testing::IsEmpty;
using Bytes = std::vector<uint8_t>;

// Taking the left side by value lets a chain of + grow one copy while the named constants stay as
// they are.
Bytes operator+(Bytes left, const Bytes& right) {
  std::ranges::copy(right, std::back_inserter(left));
  return left;
}

Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

const Bytes kStartCode{0, 0, 0, 1};
// The low five bits of the first byte give the NAL type, 7 here and 8 in kPps. The next three
// bytes are profile, compatibility and level, which the record repeats.
const Bytes kSps{0x67, 0x64, 0x00, 0x1F, 0xAC};
const Bytes kPps{0x68, 0xEE, 0x3C};

TEST(AvcCodecPrivate, KeepsEveryParameterSetOnceAndNothingElse) {
  const Bytes sei{0x06, 0x05, 0x80};
  const Bytes secondPps{0x68, 0x5B};
  // Mixes three- and four-byte start codes, repeats the SPS and slips in an SEI (type 6), so
  // splitting, removal of duplicates and filtering are all needed to get the record.
  const Bytes extradata =
      kStartCode + kSps + Bytes{0, 0, 1} + kPps + kStartCode + sei + kStartCode + kSps + kStartCode + secondPps;

  // After version 1 come the three SPS bytes, then 0xFF for four-byte NAL lengths and 0xE1 for one
  // SPS. Each set follows its 16-bit size, and the 2 counts the PPSs.
  const Bytes record =
      Bytes{1, 0x64, 0x00, 0x1F, 0xFF, 0xE1, 0, 5} + kSps + Bytes{2, 0, 3} + kPps + Bytes{0, 2} + secondPps;
  EXPECT_EQ(BuildAvcCodecPrivate(extradata), record);
  EXPECT_EQ(BuildAvcCodecPrivate(record), record);
}

TEST(AvcCodecPrivate, IsNotBuiltFromWhatARecordCannotHold) {
  Bytes tooManySps = kStartCode + kPps;
  // The SPS count has five bits, so 31 is the limit. The extra byte i makes the 32 sets differ;
  // equal ones would be merged into one and fit.
  for (uint8_t i = 1; i <= 32; ++i) tooManySps = tooManySps + kStartCode + kSps + Bytes{i};

  // In order: a record that ends after its SPS count, no PPS, no SPS, too many SPSs, an SPS too
  // short for profile and level, and one of 5 + 65531 = 65536 bytes, one more than a 16-bit size
  // can say.
  for (const Bytes& extradata :
       {Bytes{1, 0x64, 0, 0x1F, 0xFF, 0xE1}, kStartCode + kSps, kStartCode + kPps, tooManySps,
        kStartCode + Bytes{0x67, 0x64} + kStartCode + kPps, kStartCode + kSps + Bytes(65531, 7) + kStartCode + kPps}) {
    EXPECT_THAT(BuildAvcCodecPrivate(extradata), IsEmpty()) << extradata.size() << " bytes";
  }
}

TEST(XiphCodecPrivate, IsLacedFromEitherForm) {
  const Bytes first(30, 1), second(510, 2), third(3000, 3);
  // Lacing starts with the packet count less one. A size is a run of 255s closed by a smaller
  // byte, so 510 is 255 + 255 + 0 and needs that final zero. The last size is left out, being
  // whatever remains.
  const Bytes laced = Bytes{2, 30, 0xFF, 0xFF, 0} + first + second + third;
  // Here each header follows a big-endian 16-bit size: 0x01FE is 510 and 0x0BB8 is 3000.
  const Bytes sized = Bytes{0, 30} + first + Bytes{0x01, 0xFE} + second + Bytes{0x0B, 0xB8} + third;

  EXPECT_EQ(BuildXiphCodecPrivate(sized, kVorbisFirstHeaderSize), laced);
  EXPECT_EQ(BuildXiphCodecPrivate(laced, kVorbisFirstHeaderSize), laced);
  // The first header has 30 bytes, which fits Vorbis but not Theora.
  EXPECT_THAT(BuildXiphCodecPrivate(sized, kTheoraFirstHeaderSize), IsEmpty());
  EXPECT_THAT(BuildXiphCodecPrivate(std::span(sized).first(sized.size() - 1), kVorbisFirstHeaderSize), IsEmpty());
  // The second header ends at 5 + 30 + 510 = 545, so 544 bytes cut off its last one. The next
  // input ends inside a run of 255s.
  EXPECT_THAT(BuildXiphCodecPrivate(std::span(laced).first(544), kVorbisFirstHeaderSize), IsEmpty());
  EXPECT_THAT(BuildXiphCodecPrivate(Bytes{2, 0xFF, 0xFF}, kVorbisFirstHeaderSize), IsEmpty());
}

TEST(FlacCodecPrivate, BeginsWithTheStreamMarker) {
  const Bytes streamInfo(34, 9);
  // 0x80 marks the last metadata block, of type 0, and 0x22 is its length of 34. With the marker
  // that makes 42 bytes, so both 33 and 41 below are one short.
  const Bytes stream = Text("fLaC") + Bytes{0x80, 0, 0, 0x22} + streamInfo;

  EXPECT_EQ(BuildFlacCodecPrivate(streamInfo), stream);
  EXPECT_EQ(BuildFlacCodecPrivate(stream), stream);
  EXPECT_THAT(BuildFlacCodecPrivate(std::span(streamInfo).first(33)), IsEmpty());
  EXPECT_THAT(BuildFlacCodecPrivate(std::span(stream).first(41)), IsEmpty());
}

TEST(WaveFormatCodecPrivate, DescribesEachFamilyOfCodecs) {
  // Fields are little-endian: two channels, then 0x1F40 = 8000 Hz. The byte rate below is 128000 /
  // 8 = 16000 = 0x3E80.
  const Bytes stereo8kHz{2, 0, 0x40, 0x1F, 0, 0};
  const Bytes bytesPerSecond{0x80, 0x3E, 0, 0};
  const struct {
    CodecID codec;
    uint8_t tag;
    int blockAlign;
    Bytes extradata;
    // Holds block align, bits per sample, the size of the extra data and that data. Truespeech's
    // three bytes get a zero for even length that the size leaves out; IMA ADPCM replaces its
    // extradata with the 1152 samples of a block; G.726 ignores the given align of 99.
    Bytes tail;  // from nBlockAlign on
  } cases[] = {
      {CodecID::PcmAlaw, 0x06, 0, {}, {2, 0, 8, 0, 0, 0}},
      {CodecID::Truespeech, 0x22, 32, {7, 8, 9}, {32, 0, 16, 0, 3, 0, 7, 8, 9, 0}},
      {CodecID::AdpcmImaWav, 0x11, 1024, {7}, {0, 4, 4, 0, 2, 0, 0x80, 4}},
      {CodecID::AdpcmG726, 0x45, 99, {}, {1, 0, 4, 0, 0, 0}},
      {CodecID::Mp3, 0x55, 0, {}, {0x80, 4, 0, 0, 12, 0, 1, 0, 2, 0, 0, 0, 0x80, 4, 1, 0, 0x71, 5}},
      {CodecID::Mp2, 0x50, 0, {}, Bytes{0x80, 4, 0, 0, 22, 0, 2, 0, 0, 0xF4, 1, 0, 1, 0, 0, 0, 1, 0, 16, 0} + Bytes(8)},
  };
  AVCodecContext codec;
  codec.channels = 2;
  codec.sample_rate = 8000;
  codec.bit_rate = 128'000;
  codec.frame_size = 1152;
  for (const auto& c : cases) {
    codec.codec_id = c.codec;
    codec.block_align = c.blockAlign;
    codec.extradata = c.extradata;
    EXPECT_EQ(BuildWaveFormatCodecPrivate(codec, c.tag), (Bytes{c.tag, 0} + stereo8kHz + bytesPerSecond + c.tail));
  }

  // The tag and the extra size are 16-bit fields, so tag 0x10000 and 65536 bytes are refused,
  // while 65534 still fits behind the 18-byte header.
  codec.codec_id = CodecID::Wmav2;
  EXPECT_THAT(BuildWaveFormatCodecPrivate(codec, 0x10000), IsEmpty());
  codec.extradata.assign(65534, 1);
  EXPECT_EQ(BuildWaveFormatCodecPrivate(codec, 0x161).size(), 18U + 65534);
  codec.extradata.assign(65536, 1);
  EXPECT_THAT(BuildWaveFormatCodecPrivate(codec, 0x161), IsEmpty());
}

TEST(BitmapInfoCodecPrivate, TakesTheStreamsTagBeforeTheTables) {
  AVCodecContext codec;
  codec.codec_type = AVMediaType::Video;
  codec.codec_id = CodecID::Wmv2;
  codec.width = 320;
  codec.height = 200;
  codec.extradata = {7, 8, 9};
  // The size is 40 + 3 = 43 and does not count the padding zero in back. The image size there is
  // 320 * 200 * 3 = 192000 = 0x2EE00.
  const Bytes front{43, 0, 0, 0, 0x40, 1, 0, 0, 200, 0, 0, 0, 1, 0, 24, 0};
  const Bytes back = Bytes{0x00, 0xEE, 0x02, 0} + Bytes(16) + Bytes{7, 8, 9, 0};

  EXPECT_EQ(BuildCodecPrivate(codec, false, false), front + Text("WMV2") + back);
  // Without a tag in the stream the codec's own is written; once set, the stream's wins.
  codec.codec_tag = MakeCodecTag("GXVE");
  EXPECT_EQ(BuildCodecPrivate(codec, false, false), front + Text("GXVE") + back);
}

TEST(QuickTimeCodecPrivate, IsOneSampleDescription) {
  AVCodecContext codec;
  codec.codec_id = CodecID::Svq3;
  codec.extradata = Text("SEQH");
  const Bytes description = BuildQuickTimeCodecPrivate(codec, MakeCodecTag("SVQ3"));
  // 86 bytes of description come before the four of extradata, and the big-endian size at the
  // front counts all 90.
  ASSERT_EQ(description.size(), 90U);
  EXPECT_EQ(Bytes(description.begin(), description.begin() + 8), (Bytes{0, 0, 0, 90} + Text("SVQ3")));
  EXPECT_EQ(Bytes(description.begin() + 86, description.end()), Text("SEQH"));

  // Extradata that is already a whole description must not be wrapped a second time.
  codec.extradata = description;
  EXPECT_EQ(BuildQuickTimeCodecPrivate(codec, MakeCodecTag("SVQ3")), description);

  codec.codec_id = CodecID::FirstNewer;
  EXPECT_THAT(BuildQuickTimeCodecPrivate(codec, MakeCodecTag("hev1")), IsEmpty());
}

TEST(CodecPrivate, IsMissingForACodecWithoutATag) {
  AVCodecContext codec;
  codec.codec_type = AVMediaType::Video;
  codec.codec_id = CodecID::Roq;
  EXPECT_THAT(BuildCodecPrivate(codec, false, false), IsEmpty());
  // The empty result alone does not say why, so the recorded error is checked too; its message
  // depends on codec_type.
  EXPECT_EQ(GetVarneException()->GetCode(), errUnexpected);
  EXPECT_STREQ(GetVarneException()->GetMessage(), "errmBadVideoTagsWriteCodecPrivate");

  codec.codec_type = AVMediaType::Audio;
  codec.codec_id = CodecID::RoqDpcm;
  EXPECT_THAT(BuildCodecPrivate(codec, false, false), IsEmpty());
  EXPECT_STREQ(GetVarneException()->GetMessage(), "errmBadAudioTagsWriteCodecPrivate");
}

TEST(AacSampleRates, HaveAnOutputRateOnlyWithSbr) {
  const struct {
    Bytes config;
    int core, output;
  } cases[] = {
      {{0x12, 0x10}, 44100, 0},
      {{0x13, 0x10, 0x56, 0xE5, 0x98}, 24000, 48000},
      {{0x11, 0x90, 0x56, 0xE5, 0x00}, 48000, 0},  // says that there is none
      {{0x17, 0x80, 0x56, 0xE5, 0xF8}, 0, 0},
      {{0x12}, 0, 0},
  };
  for (const auto& c : cases) {
    // Index 4 in the first config means 44100 Hz. In the second, 0x56E5 is the sync word for an
    // SBR extension, and 0x98 says that SBR is present with index 3, 48000 Hz. Index 15 in the
    // fourth announces an explicit rate and gives neither value.
    const AacSampleRates rates = ParseAacSampleRates(c.config);
    EXPECT_EQ(std::pair(rates.core, rates.output), std::pair(c.core, c.output));
  }
}

// Each input has a heap block of exactly its size, so the sanitizers see any step outside.
TEST(CodecPrivate, StaysInsideTruncatedAndDamagedInput) {
  const Bytes wavPackBlock = Text("wvpk") + Bytes{28, 0, 0, 0} + Bytes(28, 8);
  const Bytes seeds[] = {
      kStartCode + kSps + kStartCode + kPps,
      Bytes{0, 30} + Bytes(30, 1) + Bytes{0, 2, 2, 2, 0, 1, 3},
      Bytes{2, 0xFF, 1, 2} + Bytes(260, 1),
      Text("fLaC") + Bytes(38, 1),
      Bytes{0, 0, 0, 90} + Text("VIDO") + Bytes(82, 1),
      wavPackBlock + wavPackBlock,
  };
  // A fixed seed repeats the same inputs in each run.
  std::mt19937 random(1);
  AVCodecContext codec;
  Bytes scratch;
  for (const Bytes& seed : seeds) {
    for (int round = 0; round < 500; ++round) {
      // Any length from nothing to the whole seed can come up; odd rounds then also change one of
      // the first 12 bytes, where the markers and sizes are.
      Bytes input(seed.begin(), seed.begin() + random() % (seed.size() + 1));
      if (round % 2 && !input.empty()) input[random() % std::min<size_t>(input.size(), 12)] = random();
      codec.extradata = std::move(input);
      // A QuickTime description adds 86 bytes, so the bound has to allow them even for empty
      // input.
      const size_t bound = 2 * codec.extradata.size() + 86;

      for (const CodecID id : {CodecID::H264, CodecID::Vorbis, CodecID::Flac, CodecID::Rv40, CodecID::Wavpack}) {
        codec.codec_id = id;
        ASSERT_LE(BuildCodecPrivate(codec, true, false).size(), bound);
        // The same bytes serve as configuration and as packet, so the two may contradict each
        // other.
        ASSERT_LE(MakeBlockPayload(codec, codec.extradata, scratch).size(), bound);
      }
      ASSERT_LE(BuildQuickTimeCodecPrivate(codec, MakeCodecTag("VIDO")).size(), bound);
    }
  }
}

}  // namespace
}  // namespace Quenta
