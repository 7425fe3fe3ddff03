// Narrow strings, byte by byte. Case means the case of A to Z. Trimming, splitting and cutting stop at a zero byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VarneBased {

// As an index: not found. As a count: the rest of the text.
inline constexpr uint32_t kNoIndex = 0xFFFFFFFF;

std::string trim_left(std::string_view s, std::string_view chars);
std::string trim_right(std::string_view s, std::string_view chars);
std::string trim(std::string_view s, std::string_view chars = " \r\n");

std::string upper_case(std::string_view s);
std::string lower_case(std::string_view s);
char* upper_case_in_place(char* text);
char* lower_case_in_place(char* text);

// The pieces between any of the delimiters, without the empty ones.
std::vector<std::string> split(std::string_view s, std::string_view delimiters);
std::vector<std::u16string> split_wide(std::u16string_view s, std::u16string_view delimiters);
// False, with nothing stored, when the separator is absent or at the very start.
bool split_at_first(std::string_view s, std::string_view separator, std::string* left, std::string* right);

// The first occurrence that begins at or after `start`, and the last that begins at or before it. An empty pattern is
// never found.
uint32_t find_sub(std::string_view s, uint32_t start, std::string_view pattern);
uint32_t rfind_sub(std::string_view s, int32_t start, std::string_view pattern);

std::string left_str(std::string_view s, uint32_t count);
std::string right_str(std::string_view s, uint32_t count);
std::string mid_str(std::string_view s, uint32_t start, uint32_t count);
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

std::string int_to_str(int32_t value);
// The number that the text begins with, after any white space, and 0 without one. Too large a number saturates.
int32_t str_to_int(std::string_view s);
// 0 unless the text is all digits. Too large a number wraps.
uint32_t parse_uint(std::string_view text);

// As printf does it. Empty when the text would be longer than 1 MiB.
[[gnu::format(printf, 1, 2)]] std::string format_string(const char* format, ...);

// "*" is any run of characters and "?" any one. Case is ignored.
bool wildcard_match(std::string_view text, std::string_view pattern);

// Splits at spaces, with double quotes around an argument that holds some, and a backslash before a literal quote or
// backslash. Returns the number of arguments.
uint32_t parse_command_line(std::string_view commandLine, std::vector<std::string>& args);

}  // namespace VarneBased
