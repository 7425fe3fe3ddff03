/*
 * Calls the header, packet and trailer functions of kSrtFormat directly on a hand-built context
 * and compares the files' bytes. WriteHeader has to come first, since it adds the streams and has
 * the files made; Write and WriteTrailer follow. Contents can be read while the files are still
 * open. Failures show in the calling thread's error record.
 */
#include "subtitileenc/srtmuxer.h"

#include <fcntl.h>
#include <unistd.h>

#include "support/errors.h"
#include "support/files.h"

namespace {

using namespace std::string_view_literals;
using namespace Testing;
using Quenta::kSrtFormat;
using testing::ElementsAre;

class SrtMuxer : public testing::Test {
 protected:
  SrtMuxer() { context_.filename = folder_ / "film.v2.srt"; }

  // Text streams without an encoder, as copied ones are. Null is a stream without a language.
  bool WriteHeader(std::initializer_list<const char*> languages = {nullptr}) {
    for (const char* language : languages) {
      KavrinLib::AVStream& stream = *new_stream(context_, 0);
      stream.codec.codec_type = KavrinLib::AVMediaType::Subtitle;
      stream.codec.codec_id = KavrinLib::CodecID::Text;
      if (language) stream.metadata["language"] = language;
    }
    return kSrtFormat.write_header(context_) == 0;
  }

  // The text goes in with its size and no promise of a terminator; the duration travels in
  // convergence_duration.
  bool Write(std::string_view text, int64_t start = 1000, int64_t duration = 2500, int stream = 0) {
    return kSrtFormat.write_packet(context_, {.dts = start,
                                              .data = reinterpret_cast<const uint8_t*>(text.data()),
                                              .size = static_cast<int>(text.size()),
                                              .stream_index = stream,
                                              .convergence_duration = duration}) == 0;
  }

  bool WriteTrailer() { return kSrtFormat.write_trailer(context_) == 0; }

  std::string Contents(const std::string& name = kEnglish) const {
    const Bytes bytes = ReadFile(folder_ / name);
    return {bytes.begin(), bytes.end()};
  }

  // The muxer's own descriptor of the first file, for a test to sabotage.
  int Descriptor() const {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      if (equivalent(entry.path(), folder_.Path() / kEnglish)) return std::stoi(entry.path().filename());
    }
    throw std::runtime_error("The file is not open");
  }

  static constexpr const char* kEnglish = "film.v2_1_English.srt";
  TempFolder folder_;
  KavrinLib::AVFormatContext context_;
};

TEST_F(SrtMuxer, NamesAFilePerStreamAndKeepsThemInTheOutputsFolder) {
  // No language means English, and an unknown code is used as it is. Separators, the colon and
  // control characters become underscores, so a name cannot lead out of the folder. Only the last
  // extension is cut from film.v2.srt.
  ASSERT_TRUE(Succeeded(WriteHeader({nullptr, "fre", "xyz", "/../..\\c:\n\x7F"})));
  ASSERT_TRUE(Write("Bonjour\n", 0, 1, 1) && Write("Hello\n") && WriteTrailer());
  EXPECT_THAT(folder_.List(),
              ElementsAre(kEnglish, "film.v2_2_French.srt", "film.v2_3_xyz.srt", "film.v2_4__.._.._c___.srt"));
  EXPECT_EQ(Contents(), "1\r\n00:00:01,000 --> 00:00:03,500\r\nHello\n");
  EXPECT_EQ(Contents("film.v2_2_French.srt"), "1\r\n00:00:00,000 --> 00:00:00,001\r\nBonjour\n");
}

TEST_F(SrtMuxer, EveryCueFollowsABlankLine) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"bare", "bare\r\n\r\n"},
      {"one\ntwo\n", "one\ntwo\n\r\n"},
      {"done\n\n", "done\n\n"},
      {"done\r\n\r\n", "done\r\n\r\n"},
      {"", "\r\n"},
      {"bounded by size"sv.substr(0, 7), "bounded\r\n\r\n"},
      {"zero\0after"sv, "zero\r\n\r\n"},
      {"last", "last"},
  };
  ASSERT_TRUE(WriteHeader());
  std::string expected;
  int number = 0;
  for (const auto& [text, written] : cases) {
    ASSERT_TRUE(Write(text));
    // A null pointer with size 0 writes nothing and takes no number, while "" in the table is a
    // real cue without text. The blank line is written ahead of the next cue, so "last" ends the
    // file bare.
    ASSERT_TRUE(Write({})) << "a filler";
    expected += std::to_string(++number) + "\r\n00:00:01,000 --> 00:00:03,500\r\n" + std::string(written);
  }
  ASSERT_TRUE(WriteTrailer());
  EXPECT_EQ(Contents(), expected);
}

TEST_F(SrtMuxer, SpellsTimes) {
  // The end is start plus duration, worked out before negatives are raised to 0: -500 + 200 gives
  // 0, and -500 + 360,000,500 gives exactly 100 hours. Beyond INT64_MAX the end stays at the
  // maximum.
  const std::tuple<int64_t, int64_t, const char*> cases[] = {
      {59'999, 3'663'046, "00:00:59,999 --> 01:02:03,045"},
      {-500, 200, "00:00:00,000 --> 00:00:00,000"},
      {-500, 360'000'500, "00:00:00,000 --> 100:00:00,000"},
      {INT64_MAX, 1, "2562047788015:12:55,807 --> 2562047788015:12:55,807"},
  };
  ASSERT_TRUE(WriteHeader());
  for (const auto& [start, duration, range] : cases) {
    ASSERT_TRUE(Write("x", start, duration));
    EXPECT_THAT(Contents(), testing::HasSubstr(range));
  }
}

TEST_F(SrtMuxer, TheHeaderFailsWhereNoFileCanBeMade) {
  context_.filename = "";
  EXPECT_REFUSED(WriteHeader(), errBadParam);
  context_.filename = folder_ / "missing/film.srt";
  EXPECT_FALSE(WriteHeader());
  EXPECT_THAT(LastError().message, testing::HasSubstr("film_1_English.srt"));
}

TEST_F(SrtMuxer, AFailedWriteIsReportedToTheEnd) {
  ASSERT_TRUE(WriteHeader());
  const int file = Descriptor();
  const int healthy = dup(file);
  // Writes to /dev/full fail for lack of space.
  const int full = open("/dev/full", O_WRONLY);

  dup2(full, file);
  EXPECT_FALSE(Write("lost"));
  const Error error = LastError();
  EXPECT_NE(error.code, 0);

  // The file works again, but the first error has to stick. EXPECT_REFUSED clears the record, so
  // the muxer must report it anew.
  dup2(healthy, file);
  EXPECT_REFUSED(Write("too late"), error.code, error.message);
  EXPECT_REFUSED(WriteTrailer(), error.code, error.message);
  close(healthy);
  close(full);
}

TEST_F(SrtMuxer, AFailedCloseIsNotHiddenByTheNextFile) {
  ASSERT_TRUE(WriteHeader({"eng", "fre"}));
  // Breaks the first file only; the second still closes well and must not turn the result into
  // success.
  close(Descriptor());
  ResetError();
  EXPECT_FALSE(WriteTrailer());
  EXPECT_NE(LastError().code, 0);
}

}  // namespace
