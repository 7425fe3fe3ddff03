// The output formats "lib_matroska" and "webm", which write through the library Dorvel.
#pragma once

namespace Quenta {

// Registers both formats with the codec library, or neither when no writer is to be had.
void RegisterMatroskaFormats();

}  // namespace Quenta
