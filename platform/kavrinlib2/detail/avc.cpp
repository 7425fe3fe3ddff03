#include <cstring>

#include "kavrinlib2/codec.h"

namespace KavrinLib {
namespace {

constexpr size_t kStartCodeSize = 3;

// Where the next 00 00 01 begins, or the end of the data. Ones are rare in coded data, so memchr does the walking.
size_t FindStartCode(std::span<const uint8_t> data, size_t from) {
  for (size_t at = from + 2; at < data.size(); at += kStartCodeSize) {
    const void* one = std::memchr(&data[at], 1, data.size() - at);
    if (!one) break;
    at = static_cast<const uint8_t*>(one) - data.data();
    if (data[at - 1] == 0 && data[at - 2] == 0) return at - 2;
  }
  return data.size();
}

}  // namespace

void avc_parse_nal_units(std::span<const uint8_t> annexB, std::vector<uint8_t>& units) {
  units.clear();
  for (size_t code = FindStartCode(annexB, 0); code < annexB.size();) {
    const size_t begin = code + kStartCodeSize;
    code = FindStartCode(annexB, begin);

    // No unit ends in a zero byte: those are padding, or the first byte of a four-byte start code.
    auto unit = annexB.subspan(begin, code - begin);
    while (!unit.empty() && unit.back() == 0) unit = unit.first(unit.size() - 1);
    if (unit.empty()) continue;

    for (const int shift : {24, 16, 8, 0}) units.push_back(static_cast<uint8_t>(unit.size() >> shift));
    units.insert(units.end(), unit.begin(), unit.end());
  }
}

}  // namespace KavrinLib
