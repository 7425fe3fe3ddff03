/*
 * Checks the conversions between UTF-8, UTF-16 and the ANSI code page in both directions, with
 * iconv as the reference for Windows-1252. Text that cannot be converted gets replacement
 * characters, and what follows it must survive.
 */
#include "os/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

TEST(CodePage, Utf8OfEveryLengthGoesBothWays) {
  // Holds the first and last characters of the UTF-8 lengths and the neighbours of the surrogate
  // range.
  const std::string narrow = "a\x7F\u0080é\u07FF\u0800€\uD7FF\uE000\uFFFF\U00010000🎬\U0010FFFF";
  const std::u16string wide = u"a\x7F\u0080é\u07FF\u0800€\uD7FF\uE000\uFFFF\U00010000🎬\U0010FFFF";
  EXPECT_EQ(Os::DecodeUtf8(narrow), wide);
  EXPECT_EQ(Os::EncodeUtf8(wide), narrow);
}

TEST(CodePage, MalformedTextIsReplacedAndSwallowsNothing) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"\x80z", u"�z"},
      {"\xE2\x82z", u"�z"},           // cut short
      {"\xF0\x9F\x8E", u"�"},         // cut short by the end
      {"\xC0\xAF", u"��"},            // an overlong "/"
      {"\xE0\x80\xAF", u"���"},       // and another
      {"\xED\xA0\x80", u"���"},       // a surrogate
      {"\xF4\x90\x80\x80", u"����"},  // above U+10FFFF
  };
  for (const auto& [narrow, wide] : cases) EXPECT_EQ(Os::DecodeUtf8(narrow), wide) << testing::PrintToString(narrow);
  // A low surrogate followed by a high one is no pair, so each is replaced separately.
  EXPECT_EQ(Os::EncodeUtf8(u"\xD83Cz\xDFAC\xD83C"), "�z��");
}

TEST(CodePage, AnsiIsWindows1252) {
  iconv_t reference = iconv_open("UTF-8", "CP1252");
  ASSERT_NE(reference, reinterpret_cast<iconv_t>(-1));
  for (int value = 1; value < 256; ++value) {
    std::string byte(1, static_cast<char>(value));
    // Comes before the skip below, so unassigned bytes must survive the round trip too.
    EXPECT_EQ(Os::EncodeAnsi(Os::DecodeAnsi(byte)), byte);

    char utf8[8] = {};
    char *in = byte.data(), *out = utf8;
    size_t inLeft = 1, outLeft = sizeof utf8;
    if (iconv(reference, &in, &inLeft, &out, &outLeft) != 0) continue;  // one of the five unassigned bytes
    EXPECT_EQ(Os::EncodeUtf8(Os::DecodeAnsi(byte)), utf8) << value;
  }
  iconv_close(reference);

  // U+0080 becomes "?", as byte 0x80 belongs to the euro sign. The film clapper, two UTF-16 units,
  // gives just one "?".
  EXPECT_EQ(Os::EncodeAnsi(u"é日🎬\u0080€"), "\xE9???\x80");
}

}  // namespace
