// Bytes as text: hexadecimal, Base64 and GUIDs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace VarneBased {

// Upper-case digits, with the separator after every byte. Raises "Bad pointer" for null.
std::string hex_encode(const uint8_t* data, uint32_t count, std::string_view separator);
// Turns `text` to lower case. Returns the number of bytes, 0 for a text of odd length and -1 at a bad digit.
int32_t hex_decode(std::string& text, std::string& bytes);
// Decodes the pieces between the separators, leaving out those that are not hexadecimal. Returns the number of bytes.
uint32_t hex_decode_separated(std::string& bytes, std::string_view text, std::string_view separators);

std::string base64_encode(std::span<const uint8_t> data);
// Reads whole groups of four characters. A character outside the alphabet counts as zero bits.
std::string base64_decode(std::string_view text);

// A random GUID in braces; empty on failure.
std::string create_guid_string();

}  // namespace VarneBased
