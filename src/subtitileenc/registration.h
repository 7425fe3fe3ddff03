#pragma once

namespace Quenta {

// Adds "dvdsub_ex" to the codec library, and "text" and "srt_varne" when the OCR library is installed.
void RegisterSubtitleCodecs();

}  // namespace Quenta
