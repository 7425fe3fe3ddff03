/*
 * Splits an ADTS frame into its bare payload and a two-byte AudioSpecificConfig rebuilt from the
 * header's bits.
 */
#include "adts.h"

namespace Dorvel {

bool HasAdtsHeader(std::span<const uint8_t> frame) {
  return frame.size() >= 2 && frame[0] == 0xFF && (frame[1] & 0xF0) == 0xF0;
}

std::optional<AdtsFrame> ParseAdtsFrame(std::span<const uint8_t> frame) {
  if (!HasAdtsHeader(frame)) return std::nullopt;
  const bool hasCrc = (frame[1] & 1) == 0;
  const size_t headerSize = hasCrc ? 9 : 7;
  // Keeps the reads up to frame[6] in bounds and the payload from being empty.
  if (frame.size() <= headerSize) return std::nullopt;

  const int objectType = (frame[2] >> 6) + 1;
  const int rateIndex = (frame[2] >> 2) & 15;
  const int channelConfiguration = (frame[2] & 1) << 2 | frame[3] >> 6;
  const int furtherBlocks = frame[6] & 3;
  if (channelConfiguration == 0 || furtherBlocks != 0) return std::nullopt;

  // Object type 2, rate index 4 and channel configuration 2 give 0x1210, stored as 0x12, 0x10.
  const int config = objectType << 11 | rateIndex << 7 | channelConfiguration << 3;
  return AdtsFrame{{static_cast<uint8_t>(config >> 8), static_cast<uint8_t>(config)}, frame.subspan(headerSize)};
}

}  // namespace Dorvel
