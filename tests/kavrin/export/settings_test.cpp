// What a profile says reaches the output information and the file, and what cannot be done is refused.
#include <algorithm>
#include <cmath>

#include "fixture.h"

namespace Testing {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// One exporter serves all the rows of a test, so anything that a refused or abandoned export
// leaves behind would show up in the row after it.
class Settings : public ExportTest {
 protected:
  // Valid until the next call.
  const OutputInfo& InfoOf(const std::string& profile) {
    exporter_.SetProfile(profile);
    // A function that returns a reference can't use ASSERT_TRUE, which needs a void return. The
    // exception ends the test as a failure and carries the exporter's own text.
    if (const auto opened = exporter_.Open(file); !opened) throw std::runtime_error(opened.message());
    return *exporter_->GetOutputInfo();
  }

  // Why Open or BeginWriting failed; code 0 if neither did. The exporter is the same each time.
  Error RefusalOf(const std::string& profile) {
    exporter_.SetProfile(profile);
    // The record is cleared first, so that what is read below comes from this attempt and not from
    // an earlier row.
    ResetError();
    const bool begun = exporter_.Open(file) && exporter_->DoMultiEncode()->BeginWriting();
    // The reason is copied before Close, so that nothing Close does can change it. If Open fails,
    // BeginWriting isn't tried, and the reason is Open's.
    const Error refusal = begun ? Error{} : LastError();
    exporter_->Close();
    return refusal;
  }

 private:
  Exporter exporter_{Profile("avi", Video())};
};

// One letter for each picture, in the order in which they are shown: a B picture stands before the
// P picture it leans on.
std::string PictureTypes(const Stream& video) {
  std::string types;
  for (const DecodedPicture& picture : video.pictures) types += picture.type;
  return types;
}

TEST_F(Settings, OutputInfoDescribesEachStream) {
  // The odd width is deliberate: 719 counts as 720 in the aspect expected below.
  const OutputInfo& info = InfoOf(Profile(
      "avi", Video({"mpeg4", 719, 576, 25, 1500, "fourcc='XVID' aspect='16:9'"}) + Audio({"dca", 44100, 6, 768'000})));
  EXPECT_STREQ(info.formatName, "avi");
  ASSERT_EQ(info.streamCount, 2U);

  const StreamInfo& video = info.streams[0];
  EXPECT_EQ(video.kind, MediaType::Video);
  EXPECT_EQ(video.streamId, 0);
  EXPECT_STREQ(video.encoderName, "mpeg4");
  EXPECT_THAT(video.codecTag, ElementsAre('X', 'V', 'I', 'D'));
  // The frame duration is a fraction over 1001 even for whole rates: 25 x 1001 = 25025, and
  // 1001/25025 is exactly 1/25.
  EXPECT_THAT(video.timeBase, ElementsAre(1001, 25025));
  // The shape of the whole picture, width in the upper 16 bits and height in the lower. A 720x576
  // picture shown at 16:9 has pixels of 64:45, which gives 46080:25920, and that is 16:9 again.
  // Both halves fit into 16 bits.
  EXPECT_EQ(video.aspect, (64U * 720) << 16 | (45U * 576));
  // The video profile counts in thousands of bits per second, the audio profile in single bits,
  // hence 1500 there and 768'000 below.
  EXPECT_EQ(video.bitRate, 1'500'000U);
  // Fields that belong to the other kind of stream stay zero, here and at the end of the audio
  // checks.
  EXPECT_EQ(video.sampleRate + video.channels + video.channelLayout, 0U);
  EXPECT_EQ(video.duration, 0);

  const StreamInfo& audio = info.streams[1];
  EXPECT_EQ(audio.kind, MediaType::Audio);
  EXPECT_EQ(audio.streamId, 1);
  EXPECT_EQ(audio.sampleRate, 44100U);
  EXPECT_EQ(audio.channels, 6U);
  // 0x60F has six bits set, one for each of the six channels.
  EXPECT_EQ(audio.channelLayout, 0x60FU);
  EXPECT_EQ(audio.bitRate, 768'000U);
  EXPECT_EQ(audio.timeBase[0] + audio.timeBase[1] + audio.aspect, 0U);
}

TEST_F(Settings, EncoderNamesFollowTheRenamingRules) {
  // A plain name may be swapped for another encoder's. The prefix FF:: is taken off and the rest
  // is kept as it stands. Copied streams and subtitles go through renaming too.
  const std::pair<std::string, const char*> rows[] = {
      {Audio({"ac3"}), "ac3_fixed"},
      {Audio({"vorbis"}), "libvorbis"},
      {Audio({"aac"}), "libfaac"},
      {Audio({"FF::mp3"}), "mp3"},
      {Video({"FF::divx"}), "divx"},
      {MultiStream(VideoParam({.codec = "wvc1", .more = "Remux='1'"})), "vc1"},
      {MultiStream("<SubtitleParam SubtitleCodecName='dvdsub'/>"), "dvdsub_ex"},
  };
  for (const auto& [elements, name] : rows) {
    // The name is compared within the same statement, because the next row's InfoOf ends the life
    // of this information.
    EXPECT_STREQ(InfoOf(Profile("matroska", elements)).streams[0].encoderName, name);
  }
}

TEST_F(Settings, MpegVideoSnapsToItsStandardFrameRates) {
  // The denominators go with a numerator of 1001. MPEG-1 and MPEG-2 take the nearest standard
  // rate: 15 goes up to 24000/1001, and 29.5 is nearer to 30000/1001 = 29.97 than to 30. MPEG-4
  // keeps the rate it is given: 15 x 1001 = 15015. Its 29.97 gives 29999.97, which rounds to
  // 30000.
  const struct {
    const char* codec;
    double frameRate;
    uint32_t denominator;
  } rows[] = {{"mpeg2video", 15, 24000},   {"mpeg1video", 23.976, 24000}, {"mpeg2video", 24, 24024},
              {"mpeg2video", 29.5, 30000}, {"mpeg2video", 30, 30030},     {"mpeg4", 15, 15015},
              {"mpeg4", 29.97, 30000}};
  for (const auto& row : rows) {
    const OutputInfo& info = InfoOf(Profile("avi", Video({.codec = row.codec, .frameRate = row.frameRate})));
    EXPECT_THAT(info.streams[0].timeBase, ElementsAre(1001, row.denominator)) << row.codec << ' ' << row.frameRate;
  }
}

TEST_F(Settings, FrameRatesReachTheFile) {
  // 120 x 1001 is more than MPEG-4 can count, unless the fraction is reduced.
  for (const double frameRate : {1.0, 12.0, 24000 / 1001.0, 60000 / 1001.0, 120.0}) {
    // The clip runs at the rate of the profile, so a mismatch comes from the way the rate takes to
    // the file and not from a change of rate.
    const Clip clip{.pictures = 6, .frameRate = frameRate};
    EXPECT_TRUE(ShowsClip(RoundTrip(Profile("mp4", Video({.frameRate = frameRate})), clip).Video(), clip)) << frameRate;
  }
}

TEST_F(Settings, AspectAndFourCcReachTheFile) {
  // The right column is the shape of one pixel. The default picture is 4:3, so 16:9 needs (16/9) /
  // (4/3) = 4/3, and a lone "2" means 2:1 and needs 2 / (4/3) = 3/2. A text that gives no usable
  // ratio, such as a zero divisor or a word, falls back to square pixels instead of failing.
  const std::pair<std::string, std::pair<int, int>> rows[] = {{"16:9", {4, 3}}, {"2", {3, 2}},    {"4:3", {1, 1}},
                                                              {"4:0", {1, 1}},  {"wide", {1, 1}}, {"", {1, 1}}};
  for (const auto& [aspect, pixel] : rows) {
    const MediaFile media =
        RoundTrip(Profile("avi", Video({.more = "fourcc='DX50' aspect='" + aspect + "'"})), {.pictures = 2});
    EXPECT_EQ(media.Video().sampleAspect, pixel) << aspect;
    EXPECT_EQ(media.Video().fourcc, "DX50");
  }
}

TEST_F(Settings, GopAndBFrameKeysShapeTheStream) {
  const std::pair<std::string, const char*> rows[] = {
      {Video(), "IPPPPPPPPPPPIPPP"},
      {Video() + Ext(""), "IPPPPPPPPPPPIPPP"},
      {Video() + Ext("gop='5'"), "IPPPPIPPPPIPPPPI"},
      {Video() + Ext("gop='0'"), "IIIIIIIIIIIIIIII"},
      {Video() + Ext("gop='6' bframes='2'"), "IBBPBBIBBPBBIBBP"},
      {Video({"mpeg2video"}), "IBBPBBPBBPBBIBBP"},
      {Video({"mpeg2video"}) + Ext("bframes='0'"), "IPPPPPPPPPPPIPPP"},
  };
  for (const auto& [elements, types] : rows) {
    EXPECT_EQ(PictureTypes(RoundTrip(Profile("mp4", elements), {.pictures = 16}).Video()), types) << elements;
  }
}

TEST_F(Settings, QuantiserKeysOverruleTheBitRate) {
  // The size of the video payload is the measure: a coarse quantiser makes it small whatever bit
  // rate is asked for, and a fine one makes it large.
  const auto bytesWith = [&](int kbitRate, const std::string& keys) {
    return RoundTrip(Profile("avi", Video({.kbitRate = kbitRate}) + Ext(keys)), {.grain = 15}).Video().PayloadBytes();
  };
  // At 5000 kbit/s the encoder would quantise finely. A floor of 25 forbids that and must save
  // more than three quarters of the bytes.
  EXPECT_LT(bytesWith(5000, "qmin='25'") * 4, bytesWith(5000, ""));
  // The other way round, a ceiling of 4 keeps the encoder from sinking to 100 kbit/s.
  EXPECT_GT(bytesWith(100, "qmax='4'"), bytesWith(100, "") * 2);
  // Equal sizes mean that 2 acts as 3 does, which is also the qmin that the encoder dump in the
  // last test shows when the profile names none.
  EXPECT_EQ(bytesWith(5000, "qmin='2'"), bytesWith(5000, "qmin='3'"));
}

TEST_F(Settings, H264KeysReachTheEncoder) {
  const std::string keys =
      "video_encoding_profile='77' video_encoding_level='31' reference_frames='5' bframes='1' gop='20' qmin='12' "
      "rc_max_rate='900' rc_buffer_size='1000'";
  const MediaFile media = RoundTrip(Profile("mp4", Video({.codec = "h264", .kbitRate = 700}) + Ext(keys)));
  // Profile and level are read back from the finished file, while the other keys leave their trace
  // only in the encoder's signature.
  EXPECT_EQ(media.Video().profile, 77);
  EXPECT_EQ(media.Video().level, 31);
  // x264 signs the first picture with its settings.
  const Bytes& first = media.Video().packets.at(0).data;
  const std::string signature(first.begin(), first.end());
  // The blanks around each setting keep " ref=5 " from matching a longer number. The buffer size
  // is counted in units of 1024 bits and the rates in units of 1000, so 1000 x 1024 bits appears
  // as 1024 thousand. The values for qpmax, subme and interlaced have no key above: they show what
  // is set when the profile is silent.
  for (const char* setting : {" ref=5 ", " bframes=1 ", " keyint=20 ", " qpmin=12 ", " qpmax=51 ", " bitrate=700 ",
                              " vbv_maxrate=900 ", " vbv_bufsize=1024 ", " subme=7 ", " interlaced=0 "}) {
    EXPECT_NE(signature.find(setting), std::string::npos) << setting;
  }
}

TEST_F(Settings, AudioProfileKeyReachesTheEncoder) {
  constexpr int kAacMain = 0;
  constexpr int kAacLow = 1;
  const Clip clip{.pictures = 5};
  // An extension without the key leaves the default, so the second export differs from this one by
  // the key alone.
  EXPECT_EQ(RoundTrip(Profile("mp4", Audio({"aac"}) + Ext("")), clip).Audio().profile, kAacLow);
  EXPECT_EQ(RoundTrip(Profile("mp4", Audio({"aac"}) + Ext("audio_encoding_profile='0'")), clip).Audio().profile,
            kAacMain);
}

TEST_F(Settings, WhatCannotBeMadeIsRefusedWithItsReason) {
  // The code tells the kinds of refusal apart. An unknown format or codec name is a bad parameter,
  // and so is a codec of the wrong kind for its element, such as mp2 for video. Names are
  // case-sensitive: "MPEG4" is not "mpeg4". A known name that turns out to be unusable only later
  // gives errUnexpected.
  const std::pair<std::string, Error> rows[] = {
      {Profile("no such", Video()), {errBadParam, "Unknown output file format"}},
      {Profile("avi", MultiStream("<Other/>")), {errUnexpected, "No streams created, please check the profile"}},
      {Profile("avi", Video({"no such"})), {errBadParam, "Unknown codec"}},
      {Profile("avi", Video({"MPEG4"})), {errBadParam, "Unknown codec"}},
      {Profile("avi", Video({"XX::mpeg4"})), {errBadParam, "Unknown codec"}},
      {Profile("avi", Audio({""})), {errBadParam, "Unknown codec"}},
      {Profile("avi", MultiStream("<SubtitleParam/>")), {errBadParam, "Unknown codec"}},
      {Profile("avi", Video({"mp2"})), {errBadParam, "Unknown codec"}},
      {Profile("avi", Audio({"h264"})), {errBadParam, "Unknown codec"}},
      {Profile("avi", MultiStream("<SubtitleParam SubtitleCodecName='flac'/>")), {errBadParam, "Unknown codec"}},
      {Profile("avi", Video({"indeo3"})), {errUnexpected, "Unknown codec"}},  // known, but only to be copied
      {Profile("mp4", Audio({"wmav2"})), {errUnexpected, "Can't write the header"}},
      {Profile("hls", Video()), {errUnexpected, "Can't open muxer"}},  // it would write files of its own
  };
  for (const auto& [profile, error] : rows) {
    EXPECT_THAT(RefusalOf(profile), IsError(error.code, error.message)) << profile;
  }
  // After all those refusals the same exporter must still accept a good profile.
  EXPECT_EQ(RefusalOf(Profile("avi", Video())).code, 0);
}

// Rather than a file that holds the wrong bytes.
TEST_F(Settings, StreamsThatAFormatCannotHoldAreRefusedAtOpen) {
  // Raw formats hold a single stream, so a second one of either kind is refused. The s16le row
  // names only one, but "Apple TV" in the profile's name adds an AC-3 track of its own. For SRT
  // one stream that isn't a subtitle is enough, even beside a valid one.
  const std::pair<std::string, Error> rows[] = {
      {Profile("rawvideo", Video({"rawvideo"}) + Audio()), {errBadParam, "Can't create stream for the target file"}},
      {Profile("s16le", Audio(), "Apple TV"), {errBadParam, "Can't create stream for the target file"}},
      {Profile("h264", MultiStream(VideoParam({"h264"}) + VideoParam({"h264"}))),
       {errBadParam, "Can't create stream for the target file"}},
      {Profile("srt", Video() + Audio({"mp2"})), {errBadParam, "The SRT format takes subtitle streams only"}},
      {Profile("srt", MultiStream("<SubtitleParam SubtitleCodecName='text'/>" + AudioParam())),
       {errBadParam, "The SRT format takes subtitle streams only"}},
  };
  for (const auto& [profile, error] : rows) {
    SCOPED_TRACE(profile);
    EXPECT_REFUSED(Exporter(profile).Open(file), error.code, error.message);
  }

  const Clip clip{.pictures = 5};
  ASSERT_TRUE(ExportClip(Profile("rawvideo", Video({"rawvideo"})), file, clip));
  // The exact size shows that the file holds bare pictures with no header. In 4:2:0 each block of
  // four pixels takes four bytes of brightness and two of colour, hence 3/2 bytes a pixel.
  EXPECT_EQ(std::filesystem::file_size(file), 5U * clip.width * clip.height * 3 / 2);
}

TEST_F(Settings, AbsurdNumbersAreRefused) {
  std::vector<std::string> rows;
  // INT32_MAX is odd as well as huge: rounding it up to an even width, as 719 is rounded to 720,
  // would leave the range of int32_t.
  for (const int bad : {0, -1, -1000, INT32_MIN, INT32_MAX}) {
    for (const char* codec : {"h264", "mpeg4", "rawvideo"}) {
      rows.push_back(Video({.codec = codec, .width = bad}));
      // The aspect brings the height into the calculation of the pixel shape too, so a zero must
      // be caught before it can spoil a ratio.
      rows.push_back(Video({.codec = codec, .height = bad, .more = "aspect='16:9'"}));
    }
    for (const char* codec : {"aac", "pcm_s16le"}) {
      rows.push_back(Audio({.codec = codec, .sampleRate = bad}));
      rows.push_back(Audio({.codec = codec, .channels = bad}));
    }
  }
  // 1e-9 and 1e12 are positive and finite, yet neither fits a 32-bit fraction over 1001: the first
  // rounds to 0 and the second gives about 1e15. NaN is false in each ordered comparison, so a
  // check written as "too small or too large" would let it through.
  for (const double bad : {0.0, -25.0, 1e-9, 1e12, HUGE_VAL, std::nan("")}) {
    for (const char* codec : {"h264", "rawvideo"}) rows.push_back(Video({.codec = codec, .frameRate = bad}));
  }
  // Each side is plausible alone, but 60,000 x 60,000 is 3.6 billion pixels, more than a signed
  // 32-bit number holds.
  rows.push_back(Video({"rawvideo", 60'000, 60'000}));
  // Only the code is compared, since the stage that refuses, and with it the text, depends on the
  // codec and the value.
  for (const std::string& elements : rows) EXPECT_NE(RefusalOf(Profile("avi", elements)).code, 0) << elements;
}

TEST_F(Settings, AnEncoderThatRefusesShowsWhatItWasGiven) {
  // H.263 knows five picture sizes, and this is none of them.
  const Error error = RefusalOf(Profile("avi", Video({"h263", 722, 576, 25, 900, "bitrateTolerance='300'"}) +
                                                   Ext("gop='7' qmax='20' rc_max_rate='950' rc_buffer_size='2'")));
  // The numbers are those the encoder received, after conversion: 900 and 300 from the profile
  // have become bits per second.
  EXPECT_THAT(error, IsError(errUnexpected, testing::StartsWith("Can't open codec for encoding\nCodec ID: 5\n"
                                                                "bit_rate: 900000\nbit_rate_tolerance: 300000\n")));
  // One line break ends the heading, and 125 more end one field each. A field added to the dump or
  // lost from it changes the count.
  EXPECT_EQ(std::count(error.message.begin(), error.message.end(), '\n'), 1 + 125);
  // The width is even and arrives unchanged.
  EXPECT_THAT(error.message, HasSubstr("\ntime_base: 1001/25025\nwidth: 722\nheight: 576\ngop_size: 7\npix_fmt: 0\n"));
  EXPECT_THAT(error.message, HasSubstr("\nqblur: 0.500000\nqmin: 3\nqmax: 20\n"));
  // The buffer is 2 x 1024 = 2048, while the peak rate is 950 x 1000.
  EXPECT_THAT(error.message, HasSubstr("\nrc_max_rate: 950000\nrc_min_rate: 0\nrc_buffer_size: 2048\n"));
  EXPECT_THAT(error.message, HasSubstr("\ndark_masking: 0.000000\n"));
  EXPECT_THAT(error.message, HasSubstr("\nme_subpel_quality: 7\n"));
  // The pattern is tied to the end of the text, so this must be the last field, and its line must
  // be complete.
  EXPECT_THAT(error.message, testing::ContainsRegex("\nscenechange_factor: [0-9]+\n$"));
}

}  // namespace
}  // namespace Testing
