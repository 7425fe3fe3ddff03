/*
 * Converts between UTF-16 and two narrow encodings, UTF-8 and Windows-1252. The TakeCharacter
 * overloads remove one character from the front of a view, and the loops around them run until it
 * is empty; a call consumes at least one unit, so they end. Malformed input becomes U+FFFD instead
 * of an error, and EncodeAnsi turns that, like anything else Windows-1252 lacks, into '?'.
 */
#include "os/code_page.h"

#include <cstdint>

namespace Os {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kFirstPaired = 0x10000;  // from here on a character takes two UTF-16 units
constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;

// Windows-1252 is Latin-1 but for these 32 bytes.
constexpr uint8_t kFirstAnsiExtra = 0x80;
// The five bytes without a character stand for themselves, so they survive a round trip.
constexpr std::u16string_view kAnsiExtras = u"€\x81‚ƒ„…†‡ˆ‰Š‹Œ\x8DŽ\x8F\x90‘’“”•–—˜™š›œ\x9DžŸ";
static_assert(kAnsiExtras.size() == 32);

bool IsAnsiExtra(char32_t byte) { return byte >= kFirstAnsiExtra && byte < kFirstAnsiExtra + kAnsiExtras.size(); }
bool IsSurrogate(char32_t unit, char32_t kind) { return unit >= kind && unit < kind + 0x400; }

// The text must not be empty.
template <typename Text>
auto TakeUnit(Text& text) {
  const auto unit = text.front();
  text.remove_prefix(1);
  return unit;
}

// A malformed sequence ends before the first byte that cannot belong to it.
char32_t TakeCharacter(std::string_view& text) {
  const auto lead = static_cast<uint8_t>(TakeUnit(text));
  if (lead < 0x80) return lead;
  // Continuation bytes cannot lead, 0xC0 and 0xC1 could only start overlong forms, and leads above
  // 0xF4 would pass U+10FFFF.
  if (lead < 0xC2 || lead > 0xF4) return kReplacement;

  // The range of the second byte rules out overlong forms, surrogates and anything above U+10FFFF.
  int lowest = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  int highest = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  int following = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;

  // Keeps the lead's payload bits. For E2 82 AC that is 2, which grows to 0x82 and then 0x20AC.
  char32_t character = lead & (0x3F >> following);
  for (; following > 0; --following, lowest = 0x80, highest = 0xBF) {
    const int byte = text.empty() ? 0 : static_cast<uint8_t>(text.front());
    // The offending byte stays in the text: E2 82 41 gives one U+FFFD and then 'A'. The end of the
    // text counts as 0, which is below any range.
    if (byte < lowest || byte > highest) return kReplacement;
    character = character << 6 | (TakeUnit(text) & 0x3F);
  }
  return character;
}

char32_t TakeCharacter(std::u16string_view& text) {
  const char32_t unit = TakeUnit(text);
  if (IsSurrogate(unit, kLowSurrogates)) return kReplacement;
  if (!IsSurrogate(unit, kHighSurrogates)) return unit;
  if (text.empty() || !IsSurrogate(text.front(), kLowSurrogates)) return kReplacement;
  // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
  return kFirstPaired + ((unit - kHighSurrogates) << 10) + (TakeUnit(text) - kLowSurrogates);
}

}  // namespace

std::u16string DecodeUtf8(std::string_view text) {
  std::u16string wide;
  while (!text.empty()) {
    const char32_t character = TakeCharacter(text);
    if (character < kFirstPaired) {
      wide += static_cast<char16_t>(character);
    } else {
      wide += static_cast<char16_t>(kHighSurrogates + ((character - kFirstPaired) >> 10));
      wide += static_cast<char16_t>(kLowSurrogates + (character & 0x3FF));
    }
  }
  return wide;
}

std::string EncodeUtf8(std::u16string_view text) {
  constexpr uint8_t kLeadMarks[] = {0x00, 0xC0, 0xE0, 0xF0};
  std::string narrow;
  while (!text.empty()) {
    const char32_t character = TakeCharacter(text);
    int following = character < 0x80 ? 0 : character < 0x800 ? 1 : character < kFirstPaired ? 2 : 3;
    // U+20AC has two following bytes, so its lead is 0xE0 | 2 = 0xE2.
    narrow += static_cast<char>(kLeadMarks[following] | character >> 6 * following);
    while (following-- > 0) narrow += static_cast<char>(0x80 | (character >> 6 * following & 0x3F));
  }
  return narrow;
}

std::u16string DecodeAnsi(std::string_view text) {
  std::u16string wide;
  for (const char unit : text) {
    const auto byte = static_cast<uint8_t>(unit);
    wide += IsAnsiExtra(byte) ? kAnsiExtras[byte - kFirstAnsiExtra] : char16_t{byte};
  }
  return wide;
}

std::string EncodeAnsi(std::u16string_view text) {
  std::string narrow;
  while (!text.empty()) {
    const char32_t character = TakeCharacter(text);
    // Without the range check the cast would cut U+120AC down to U+20AC and find the euro sign.
    const size_t extra =
        character < kFirstPaired ? kAnsiExtras.find(static_cast<char16_t>(character)) : std::u16string_view::npos;
    if (extra != std::u16string_view::npos) {
      narrow += static_cast<char>(kFirstAnsiExtra + extra);
    } else {
      // U+0080 becomes '?', since byte 0x80 would read back as the euro sign.
      narrow += character <= 0xFF && !IsAnsiExtra(character) ? static_cast<char>(character) : '?';
    }
  }
  return narrow;
}

}  // namespace Os
