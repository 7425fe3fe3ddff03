/*
 * Finds units in H.264 bytes by their start codes, and puts start codes before parameter sets that
 * came with lengths. The searches loop over Behind, which returns what follows the next code, so
 * they see the units in order and end when no bytes are left.
 */
#include "nvidia/bitstream.h"

#include <algorithm>
#include <array>

#include "varnebased/exception.h"

namespace Quenta {
namespace {

constexpr std::array<uint8_t, 4> kStartCode{0, 0, 0, 1};
// Also the tail of the four-byte code, so a search for this one finds both forms.
constexpr std::array<uint8_t, 3> kShortStartCode{0, 0, 1};

// The type is the low five bits of a unit's first byte: 0x65 gives 5, an IDR slice, and 0x67 gives
// 7, an SPS.
constexpr uint8_t kUnitTypeMask = 0x1F;
constexpr uint8_t kFirstSliceType = 1;
constexpr uint8_t kIdrSliceType = 5;

// What follows the first start code; empty when there is none.
std::span<const uint8_t> Behind(std::span<const uint8_t> startCode, std::span<const uint8_t> bytes) {
  const auto found = std::search(bytes.begin(), bytes.end(), startCode.begin(), startCode.end());
  if (found == bytes.end()) return {};
  return bytes.subspan(found - bytes.begin() + startCode.size());
}

// Moves the caller's span past what it returns. The check must come first, since first() and
// subspan() are undefined beyond the end.
std::span<const uint8_t> Take(std::span<const uint8_t>& bytes, size_t count) {
  if (count > bytes.size()) Raise(errUnexpected, "cuda encoder gave a damaged SPS or PPS");
  const auto taken = bytes.first(count);
  bytes = bytes.subspan(count);
  return taken;
}

}  // namespace

bool IsIdrPicture(std::span<const uint8_t> units) {
  while (!(units = Behind(kShortStartCode, units)).empty()) {
    const int type = units[0] & kUnitTypeMask;
    // Parameter sets and other units above 5 are passed over; the first slice decides.
    if (type >= kFirstSliceType && type <= kIdrSliceType) return type == kIdrSliceType;
  }
  return false;
}

std::vector<uint8_t> ParameterSetsToAnnexB(std::span<const uint8_t> sets) {
  std::vector<uint8_t> units;
  for (int i = 0; i < 2 && !sets.empty(); ++i) {
    const auto length = Take(sets, 2);
    const auto set = Take(sets, length[0] << 8 | length[1]);
    if (set.empty()) continue;
    units.insert(units.end(), kStartCode.begin(), kStartCode.end());
    units.insert(units.end(), set.begin(), set.end());
  }
  return units;
}

int32_t FindIdrStartCode(const uint8_t* data, uint32_t size) {
  // A code at offset 299 ends at 302 and its type byte is at 303, the last of these 304.
  constexpr uint32_t kReach = 300 + kStartCode.size();  // a code may begin in the last of the 300 bytes
  std::span<const uint8_t> bytes(data, data ? std::min(size, kReach) : 0);
  while (!(bytes = Behind(kStartCode, bytes)).empty()) {
    if (bytes[0] & 1) return 1;
  }
  return 4;
}

}  // namespace Quenta
