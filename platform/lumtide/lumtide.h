// libLumtide.so reads the text of a subtitle picture. It prints nothing and starts no threads. Tesseract is loaded with
// the first engine, from libLumtideEngine.so beside this library.
//
// Different engines may be used from different threads, each from one thread at a time.
#pragma once

#include <cstdint>

#include "kavrin/abi.h"

// An engine for one of Tesseract's languages ("???" and " " mean English), or null when its data, or the engine
// library, is not installed. The data is looked for in "tessdata" beside the executable, and then where Tesseract keeps
// it.
KAVRIN_EXPORT void* tesseract_new(const char* executablePath, const char* language);

// The text as UTF-8 lines, none of them empty and each ending in LF, or null on failure. It is the engine's own until
// its next call. A pixel is a word of A-Y-Cb-Cr, unless all of them are colour indices from 0 to 15.
// `bytesPerPixel` must be 4, and `left` and `top` must be 0.
KAVRIN_EXPORT const char* tesseract_process(void* engine, const uint8_t* picture, int32_t bytesPerPixel, int32_t left,
                                            int32_t top, int32_t width, int32_t height);

KAVRIN_EXPORT void tesseract_delete(void* engine);
