#include "varnebased/sysutils/encoding.h"

#include <algorithm>
#include <array>

#include "os/random.h"
#include "varnebased/exception.h"
#include "varnebased/sysutils/strings.h"

namespace VarneBased {
namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kBase64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string hex_encode(const uint8_t* data, uint32_t count, std::string_view separator) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t byte : std::span(&Require(data), count)) {
    text.append({kDigits[byte >> 4], kDigits[byte & 0xF]}).append(separator);
  }
  return text;
}

int32_t hex_decode(std::string& text, std::string& bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  text = lower_case(text);
  if (text.size() % 2 != 0) return 0;

  bytes.resize(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t high = kDigits.find(text[2 * i]);
    const size_t low = kDigits.find(text[2 * i + 1]);
    if (high == kNone || low == kNone) {
      bytes[i] = 0;
      return -1;
    }
    bytes[i] = static_cast<char>(high << 4 | low);
  }
  return static_cast<int32_t>(bytes.size());
}

uint32_t hex_decode_separated(std::string& bytes, std::string_view text, std::string_view separators) {
  auto pieces = split(text, separators);
  bytes.clear();
  for (std::string& piece : pieces) {
    if (std::string decoded; hex_decode(piece, decoded) > 0) bytes += decoded;
  }
  return static_cast<uint32_t>(bytes.size());
}

std::string base64_encode(std::span<const uint8_t> data) {
  std::string text;
  while (!data.empty()) {
    const size_t count = std::min<size_t>(data.size(), 3);
    uint32_t bits = 0;
    for (size_t i = 0; i < count; ++i) bits |= uint32_t{data[i]} << (16 - 8 * i);
    for (size_t i = 0; i < 4; ++i) text += i <= count ? kBase64Digits[bits >> (18 - 6 * i) & 0x3F] : '=';
    data = data.subspan(count);
  }
  return text;
}

std::string base64_decode(std::string_view text) {
  std::string bytes;
  for (; text.size() >= 4; text.remove_prefix(4)) {
    const std::string_view group = text.substr(0, 4);
    size_t bits = 0;
    for (const char digit : group) {
      const size_t value = kBase64Digits.find(digit);
      bits = bits << 6 | (value == kNone ? 0 : value);
    }
    const int count = group.ends_with("==") ? 1 : group.ends_with('=') ? 2 : 3;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(bits >> (16 - 8 * i));
  }
  return bytes;
}

std::string create_guid_string() {
  std::array<uint8_t, 16> guid{};
  if (!Os::FillRandom(guid)) return {};
  guid[6] = (guid[6] & 0x0F) | 0x40;  // version 4: random
  guid[8] = (guid[8] & 0x3F) | 0x80;  // the variant of RFC 4122

  const auto group = [&](size_t first, uint32_t count) { return hex_encode(&guid[first], count, ""); };
  return '{' + group(0, 4) + '-' + group(4, 2) + '-' + lower_case(group(6, 2)) + '-' + group(8, 2) + '-' +
         group(10, 6) + '}';
}

}  // namespace VarneBased
