#pragma once

namespace Quenta {

// Adds "cuda_h264" to the codec library, whether or not NVIDIA's libraries are present.
void RegisterCudaCodec();

// Whether NVIDIA's encoder can be used on this machine. Never throws, and leaves a running stream alone.
bool ProbeCudaEncoder();

}  // namespace Quenta
