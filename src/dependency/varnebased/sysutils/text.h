// Conversion between UTF-8, in which Kavrin keeps every text, UTF-16 and the ANSI code page. Nothing here touches the
// error record: a null text or an unknown code page gives null or an empty string.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace VarneBased {

inline constexpr uint32_t kAnsiCodePage = 0;
inline constexpr uint32_t kUtf8CodePage = 65001;

// The result ends with two zeros.
std::unique_ptr<char[]> wide_to_multibyte(uint32_t codePage, const char16_t* text);
std::unique_ptr<char16_t[]> multibyte_to_wide(uint32_t codePage, const char* text);

std::u16string utf8_to_wstring(const char* text);
std::string wide_to_utf8(const char16_t* text);
// Lossy, so it is for messages and never for opening a file.
std::string utf8_to_ansi(const char* text);
std::string ansi_to_utf8(const char* text);

}  // namespace VarneBased
