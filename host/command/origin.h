#pragma once

#include <span>

#include "host/command/output.h"
#include "host/command/tracks.h"

namespace Host {

// The time in the source that becomes the export's zero. Nothing lies before it but an audio encoder's run-up.
int64_t ChooseOrigin(const Source& source, std::span<const Track> tracks, const Output& output);

}  // namespace Host
