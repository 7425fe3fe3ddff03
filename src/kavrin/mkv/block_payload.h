#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kavrinlib2/codec.h"

namespace Quenta {

// A packet's payload in the form that Matroska stores: the packet itself, or a view of `scratch`, which is meant to be
// used again. No bytes when the packet is malformed.
std::span<const uint8_t> MakeBlockPayload(const KavrinLib::AVCodecContext& codec, std::span<const uint8_t> packet,
                                          std::vector<uint8_t>& scratch);

}  // namespace Quenta
