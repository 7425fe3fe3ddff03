// AAC as transport streams and .aac files carry it: each frame behind a header of its own. Matroska wants bare frames,
// and what the headers say once, in the track's CodecPrivate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace Dorvel {

struct AdtsFrame {
  std::array<uint8_t, 2> audioSpecificConfig;
  std::span<const uint8_t> payload;
};

// No bare frame begins with the sync word.
bool HasAdtsHeader(std::span<const uint8_t> frame);

// Nothing for a frame that is cut short, holds several blocks, or describes its channels in its payload.
std::optional<AdtsFrame> ParseAdtsFrame(std::span<const uint8_t> frame);

}  // namespace Dorvel
