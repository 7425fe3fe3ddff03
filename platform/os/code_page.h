// Conversion between UTF-16 and the two narrow encodings. Malformed text becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace Os {

std::u16string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u16string_view text);

// The ANSI code page is Windows-1252. A character that it lacks becomes '?'.
std::u16string DecodeAnsi(std::string_view text);
std::string EncodeAnsi(std::u16string_view text);

}  // namespace Os
