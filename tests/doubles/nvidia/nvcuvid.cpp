// A fake of NVIDIA's decoder library, which is only ever loaded and freed.
#include "kavrin/abi.h"

KAVRIN_EXPORT void FakeDecoderLibrary() {}
