#include "varnebased/sysutils/strings.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace VarneBased {
namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr int kMaxFormattedLength = 0x100000;

// Not those of <cctype>, which follow the host's locale.
char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Mapped(std::string_view s, char (*map)(char)) {
  std::string result(s);
  std::transform(s.begin(), s.end(), result.begin(), map);
  return result;
}

char* MapInPlace(char* text, char (*map)(char)) {
  if (text) std::transform(text, text + std::strlen(text), text, map);
  return text;
}

template <typename Char>
std::basic_string_view<Char> UpToZero(std::basic_string_view<Char> s) {
  return s.substr(0, s.find(Char{}));
}

template <typename Char>
std::vector<std::basic_string<Char>> Split(std::basic_string_view<Char> s, std::basic_string_view<Char> delimiters) {
  s = UpToZero(s);
  std::vector<std::basic_string<Char>> pieces;
  for (size_t start = s.find_first_not_of(delimiters); start != kNone;) {
    const size_t end = s.find_first_of(delimiters, start);
    pieces.emplace_back(s.substr(start, end - start));
    start = s.find_first_not_of(delimiters, end);
  }
  return pieces;
}

uint32_t ToIndex(size_t position) { return position == kNone ? kNoIndex : static_cast<uint32_t>(position); }

}  // namespace

std::string trim_left(std::string_view s, std::string_view chars) {
  s = UpToZero(s);
  return std::string(s.substr(std::min(s.find_first_not_of(chars), s.size())));
}

std::string trim_right(std::string_view s, std::string_view chars) {
  s = UpToZero(s);
  return std::string(s.substr(0, s.find_last_not_of(chars) + 1));
}

std::string trim(std::string_view s, std::string_view chars) { return trim_right(trim_left(s, chars), chars); }

std::string upper_case(std::string_view s) { return Mapped(s, ToUpper); }
std::string lower_case(std::string_view s) { return Mapped(s, ToLower); }
char* upper_case_in_place(char* text) { return MapInPlace(text, ToUpper); }
char* lower_case_in_place(char* text) { return MapInPlace(text, ToLower); }

std::vector<std::string> split(std::string_view s, std::string_view delimiters) { return Split(s, delimiters); }

std::vector<std::u16string> split_wide(std::u16string_view s, std::u16string_view delimiters) {
  return Split(s, delimiters);
}

bool split_at_first(std::string_view s, std::string_view separator, std::string* left, std::string* right) {
  const size_t position = s.find(separator);
  if (position == 0 || position == kNone) return false;
  // Both are copied before either is stored: `s` may be one of the two.
  std::string before(s.substr(0, position));
  std::string after(s.substr(position + separator.size()));
  if (left) *left = std::move(before);
  if (right) *right = std::move(after);
  return true;
}

uint32_t find_sub(std::string_view s, uint32_t start, std::string_view pattern) {
  return pattern.empty() ? kNoIndex : ToIndex(s.find(pattern, start));
}

uint32_t rfind_sub(std::string_view s, int32_t start, std::string_view pattern) {
  return pattern.empty() ? kNoIndex : ToIndex(s.rfind(pattern, static_cast<uint32_t>(start)));
}

std::string left_str(std::string_view s, uint32_t count) {
  return std::string(count >= s.size() ? s : UpToZero(s.substr(0, count)));
}

std::string right_str(std::string_view s, uint32_t count) {
  return std::string(count >= s.size() ? s : UpToZero(s.substr(s.size() - count)));
}

std::string mid_str(std::string_view s, uint32_t start, uint32_t count) {
  return start >= s.size() ? "" : left_str(UpToZero(s.substr(start)), count);
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string result;
  for (uint32_t found = find_sub(s, 0, from); found != kNoIndex; found = find_sub(s, 0, from)) {
    result.append(s.substr(0, found)).append(to);
    s.remove_prefix(found + from.size());
  }
  return result.append(s);
}

std::string int_to_str(int32_t value) { return std::to_string(value); }

int32_t str_to_int(std::string_view s) {
  using Limits = std::numeric_limits<int32_t>;
  const long long value = std::strtoll(std::string(s).c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(value, Limits::min(), Limits::max()));
}

uint32_t parse_uint(std::string_view text) {
  uint32_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return 0;
    value = value * 10 + (digit - '0');
  }
  return value;
}

std::string format_string(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  if (length < 0 || length > kMaxFormattedLength) return {};

  std::string text(length, '\0');
  va_start(arguments, format);
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

bool wildcard_match(std::string_view text, std::string_view pattern) {
  // After a mismatch only the latest star needs to take one more character, which keeps the work quadratic at worst.
  size_t afterStar = kNone;
  size_t starEnd = 0;
  size_t p = 0;
  for (size_t t = 0; t < text.size();) {
    if (p < pattern.size() && pattern[p] == '*') {
      afterStar = ++p;
      starEnd = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || ToUpper(pattern[p]) == ToUpper(text[t]))) {
      ++p;
      ++t;
    } else if (afterStar != kNone) {
      p = afterStar;
      t = ++starEnd;
    } else {
      return false;
    }
  }
  return pattern.find_first_not_of('*', p) == kNone;
}

uint32_t parse_command_line(std::string_view commandLine, std::vector<std::string>& args) {
  args.clear();
  std::string current;
  bool quoted = false;
  for (size_t i = 0; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    const bool last = i + 1 == commandLine.size();
    if (c == '\\' && !last) {
      const char escaped = commandLine[++i];
      if (escaped != '\\' && escaped != '"') current += '\\';
      current += escaped;
    } else if (quoted && c == '"' && (last || commandLine[i + 1] == ' ')) {
      args.push_back(std::exchange(current, {}));
      quoted = false;
    } else if (!quoted && c == '"' && current.empty()) {
      quoted = true;
    } else if (!quoted && c == ' ') {
      if (!current.empty()) args.push_back(std::exchange(current, {}));
    } else if (c != '\\') {
      current += c;
    }
  }
  if (!current.empty()) args.push_back(current);
  return static_cast<uint32_t>(args.size());
}

}  // namespace VarneBased
