/*
 * Checks the text helpers: trimming, cutting, searching, splitting, comparing, parsing numbers,
 * wildcards and command lines, then encodings, code pages and the fitting of rectangles. The tests
 * are mostly tables of input and expected result, and a row usually stands for one rule or edge
 * case. Where a function writes through a parameter, that parameter starts with an old value, to
 * show whether it is replaced or left alone.
 */
#include "varnebased/sysutils/strings.h"

#include "faults.h"
#include "varnebased/res_keeper.h"
#include "varnebased/sysutils/encoding.h"
#include "varnebased/sysutils/numbers.h"
#include "varnebased/sysutils/rects.h"
#include "varnebased/sysutils/text.h"

namespace {

using namespace std::string_literals;
using namespace VarneBased;
using testing::ElementsAre;
using Strings = std::vector<std::string>;

// The low part comes first: make_word(0x44, 0x33) is 0x3344 and make_word(0x22, 0xF1) is 0xF122,
// which as low and high word make 0xF1223344.
static_assert(make_long(make_word(0x44, 0x33), make_word(0x22, 0xF1)) == 0xF1223344);
static_assert(hi_byte(hi_word(0xF1223344)) == 0xF1 && lo_byte(lo_word(0xF1223344)) == 0x44);
static_assert(deg_to_rad(1) == 0.017453292519943295 && !array_contains(0, nullptr, 3));

TEST(Strings, AreTrimmedCutAndReplaced) {
  char inPlace[] = "aZ[é";
  // By default trim removes spaces and line ends but not tabs, and a set passed in replaces that
  // default. Text with a null inside ends there: " a \0b" is cut to " a " before its right side is
  // trimmed. Replaced text is not searched again, or "aa" would grow for ever. A result of 256
  // characters must come out whole, while a width of 1048577 gives an empty string.
  const std::pair<std::string, std::string> cases[] = {
      {trim(" \r\n a b\t\n"), "a b\t"},
      {trim("x a \r\n", " x"), "a \r\n"},
      {trim("  "), ""},
      {trim_right(" a \0b"s, " "), " a"},
      {upper_case_in_place(inPlace), "AZ[é"},
      {lower_case("@AZ[É"), "@az[É"},
      {left_str("FF::mpeg4", 2), "FF"},
      {right_str("FF::mpeg4", 2), "g4"},
      {right_str("ab", 3), "ab"},
      {mid_str("FF::mpeg4", 4, kNoIndex), "mpeg4"},
      {mid_str("ab", 3, 1), ""},
      {replace_all("aa", "a", "aa"), "aaaa"},
      {replace_all("1x2xx3", "x", ""), "123"},
      {replace_all("abc", "", "x"), "abc"},
      {format_string("%02d:%s", 7, "x"), "07:x"},
      {format_string("%256s", ""), std::string(256, ' ')},
      {format_string("%1048577s", ""), ""},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(Strings, AreSearchedSplitAndCompared) {
  // In "a::b::" the separator stands at 1 and 4, so a search from 2 finds 4. Half a separator, an
  // empty one and a start beyond the end all find nothing.
  EXPECT_THAT((std::array{find_sub("a::b::", 0, "::"), find_sub("a::b::", 2, "::"), find_sub("a:", 0, "::"),
                          find_sub("a", 0, ""), find_sub("a", 9, "a")}),
              ElementsAre(1, 4, kNoIndex, kNoIndex, kNoIndex));
  // Here -1 means from the end. A match may not start after the given position: from 3 the answer
  // is 1, and from 0 there is none.
  EXPECT_THAT((std::array{rfind_sub("a::b::", -1, "::"), rfind_sub("a::b::", 3, "::"), rfind_sub("a::", 0, "::")}),
              ElementsAre(4, 1, kNoIndex));

  // Each character of the second argument separates on its own, empty parts are dropped, and the
  // text ends at its null, so c is lost.
  EXPECT_THAT(split(";;a;,b;\0c"s, ";,"), ElementsAre("a", "b"));
  EXPECT_THAT(split_wide(u"é 日本", u" "), ElementsAre(u"é", u"日本"));

  std::string key = "key==a==b", value;
  // The key is both input and output, so the split must not read the text after overwriting it.
  // Only the first "==" counts, and the value keeps the other.
  EXPECT_TRUE(split_at_first(key, "==", &key, &value));
  // An empty key or a missing separator is refused with both outputs untouched, which the next
  // check relies on.
  EXPECT_FALSE(split_at_first("=x", "=", &key, &value) || split_at_first("x", "=", &key, &value));
  EXPECT_EQ(key + "|" + value, "key|a==b");

  EXPECT_EQ(compare_no_case("Codec", "cODEC"), 0);
  // The underscore lies between the upper-case and lower-case letters in ASCII, so this holds only
  // if both sides are folded to lower case.
  EXPECT_LT(compare_no_case("_", "A"), 0);
  EXPECT_EQ(compare_no_case_n("abX", "ABy", 2), 0);
  EXPECT_GT(compare_no_case_n("abc", "AB", 9), 0);
}

TEST(Strings, HoldNumbers) {
  // Reading stops at the first character that is no digit, and a leading zero does not mean octal.
  // 4294967297 is 2^32 + 1: the signed reading stops at INT32_MAX and the unsigned one wraps to 1.
  // A negative number reads as 0 when unsigned.
  const std::tuple<const char*, int32_t, uint32_t> cases[] = {
      {"16", 16, 16}, {" -9:16", -9, 0}, {"", 0, 0}, {"x1", 0, 0}, {"010", 10, 10}, {"4294967297", INT32_MAX, 1},
  };
  for (const auto& [text, asInt, asUint] : cases) {
    EXPECT_EQ(str_to_int(text), asInt) << text;
    EXPECT_EQ(parse_uint(text), asUint) << text;
  }
}

TEST(Strings, MatchWildcards) {
  // In "a.mkv.mkv" the star must try again after its first ".mkv" turns out not to be the end. The
  // last row would take far too long if every star were retried in every combination.
  const std::tuple<std::string, const char*, bool> cases[] = {
      {"film.MKV", "*.mkv", true},
      {"a.mkv.mkv", "*.mkv", true},
      {"a.mkvx", "*.mkv", false},
      {"", "**", true},
      {"", "?", false},
      {"a", "", false},
      {"abcd", "a*?d*", true},
      {"*x", "*", true},
      {std::string(500, 'a'), "*a*a*a*a*a*a*a*a*b", false},
  };
  for (const auto& [text, pattern, matches] : cases) EXPECT_EQ(wildcard_match(text, pattern), matches) << pattern;
}

TEST(Strings, CommandLinesSplitAtSpacesOutsideQuotes) {
  // A quote opens an argument only at its start and closes it only before a space or the end, so
  // a"b stays whole. A backslash turns a quote into plain text, and two backslashes become one.
  // Before a space, the backslash stays and the space does not split. A tab is no separator, and
  // an open quote runs to the end of the line.
  const std::pair<const char*, Strings> cases[] = {
      {"  a  b\tc ", {"a", "b\tc"}},
      {R"("a b" "" c)", {"a b", "", "c"}},
      {R"(a"b "c"d e")", {"a\"b", "c\"d e"}},
      {R"(\"a "b\" c" d\\e f\g h\ i)", {"\"a", "b\" c", "d\\e", "f\\g", "h\\ i"}},
      {R"("open end)", {"open end"}},
  };
  Strings args{"stale"};
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(parse_command_line(line, args), expected.size());
    EXPECT_EQ(args, expected);
  }
}

TEST(Encoding, Hexadecimal) {
  const uint8_t data[] = {0x01, 0xAB};
  // The separator follows every byte, the last one included.
  EXPECT_EQ(hex_encode(data, 2, ":"), "01:AB:");
  EXPECT_RAISES(hex_encode(nullptr, 0, ""), errBadPointer, "Bad pointer");

  const std::tuple<std::string, int32_t, std::string> cases[] = {
      {"01AB", 2, "\x01\xAB"}, {"ABC", 0, "old"}, {"410G", -1, "A\0"s}};
  // Taken by value because hex_decode lower-cases its input in place, even when it refuses it. An
  // odd length gives 0 and leaves the output alone; a bad digit gives -1, with the byte it stands
  // in decoded as 0.
  for (auto [text, result, expected] : cases) {
    std::string bytes = "old";
    EXPECT_EQ(hex_decode(text, bytes), result);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(text, lower_case(text));
  }

  std::string bytes = "old";
  // The groups are 4142, zz, 4 and 43. The invalid one and the half byte add nothing, which leaves
  // three bytes.
  EXPECT_EQ(hex_decode_separated(bytes, "4142:zz 4::43", ": "), 3u);
  EXPECT_EQ(bytes, "ABC");
}

TEST(Encoding, Base64) {
  // The examples of RFC 4648, and the two last digits.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\0"s, "+/8A"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(std::vector<uint8_t>(bytes.begin(), bytes.end())), text);
    EXPECT_EQ(base64_decode(text), bytes);
  }
  EXPECT_EQ(base64_decode("Zm9vY"), "foo");
  // Characters outside the alphabet count as zero digits, so the first four give f and two zero
  // bytes, and "====" adds one more.
  EXPECT_EQ(base64_decode("Zg\xFF!===="), "f\0\0\0"s);
}

TEST(Encoding, Guids) {
  const std::string guid = create_guid_string();
  // The 4 marks a random GUID and 8, 9, A or B its variant. The three digits after the 4 are in
  // lower case, unlike the rest.
  EXPECT_THAT(guid,
              testing::MatchesRegex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9a-f]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})"));
  EXPECT_NE(create_guid_string(), guid);
}

TEST(Text, IsConvertedBetweenCodePages) {
  EXPECT_EQ(wide_to_utf8(utf8_to_wstring("é🎬").c_str()), "é🎬");
  // A character that the ANSI code page lacks becomes a question mark.
  EXPECT_EQ(ansi_to_utf8(utf8_to_ansi("€é日").c_str()), "€é?");
  // Results end in two null units, so reading one past the usual terminator is allowed here and in
  // the next check.
  EXPECT_EQ(std::string(wide_to_multibyte(kAnsiCodePage, u"é").get(), 3), "\xE9\0\0"s);
  EXPECT_EQ(std::u16string(multibyte_to_wide(kUtf8CodePage, "").get(), 2), u"\0\0"s);

  EXPECT_FALSE(wide_to_multibyte(kUtf8CodePage, nullptr) || multibyte_to_wide(932, "a"));
  EXPECT_EQ(wide_to_utf8(nullptr) + utf8_to_ansi(nullptr) + ansi_to_utf8(nullptr), "");
}

TEST(Rects, AreFittedToAnAspectBetweenTwoBars) {
  const FloatRect screen = make_float_rect(0, 0, 1920, 1080);
  // 4:3 at a height of 1080 is 1440 wide, which leaves 240 on each side. For 21:9 the edges fall
  // at 128.57 and 951.43 and are cut to 128 and 951. A ratio with a zero leaves the screen as it
  // is, with empty bars.
  const std::tuple<uint32_t, uint32_t, FloatRect, FloatRect, FloatRect> cases[] = {
      {4, 3, {240, 0, 1680, 1080}, {0, 0, 240, 1080}, {1680, 0, 1920, 1080}},
      {21, 9, {0, 128, 1920, 951}, {0, 0, 1920, 128}, {0, 951, 1920, 1080}},
      {0, 9, screen, {}, {}},
  };
  for (const auto& [width, height, fitted, before, after] : cases) {
    FloatRect bar1, bar2;
    EXPECT_EQ(fit_rect_to_aspect(screen, width, height, &bar1, &bar2), fitted);
    EXPECT_EQ(bar1, before);
    EXPECT_EQ(bar2, after);
  }
  // The bars are optional. A square in this 100 by 50 area is 50 wide and centred on 60, so it
  // runs from 35 to 85.
  EXPECT_EQ(fit_rect_to_aspect({10, 20, 110, 70}, 1, 1, nullptr, nullptr), (FloatRect{35, 20, 85, 70}));
}

}  // namespace
