// libLumtideEngine.so does the work of libLumtide.so on Tesseract, with the same contracts. libLumtide.so loads it with
// the first engine, so that a process that reads no subtitle never loads Tesseract.
#pragma once

#include <cstdint>

#include "kavrin/abi.h"

KAVRIN_EXPORT void* lumtide_engine_new(const char* executablePath, const char* language);
KAVRIN_EXPORT const char* lumtide_engine_process(void* engine, const uint8_t* picture, int32_t bytesPerPixel,
                                                 int32_t left, int32_t top, int32_t width, int32_t height);
KAVRIN_EXPORT void lumtide_engine_delete(void* engine);
