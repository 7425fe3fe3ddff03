// The little that we need to know of the H.264 bytes that the hardware encoder gives.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Quenta {

// Whether the first slice among these start-code units is that of an IDR picture.
bool IsIdrPicture(std::span<const uint8_t> units);

// Turns an SPS and a PPS, each behind a 16-bit big-endian length, into units behind start codes. Empty sets are left
// out. Raises errUnexpected when a length leads past the end.
std::vector<uint8_t> ParameterSetsToAnnexB(std::span<const uint8_t> sets);

// 1 when a four-byte start code in the first 300 bytes opens a unit of an odd type, otherwise 4. That is true of any
// slice, so this is no test for key frames.
int32_t FindIdrStartCode(const uint8_t* data, uint32_t size);

}  // namespace Quenta
