// Whether a stream that was read back is the clip that was exported.
#pragma once

#include <gtest/gtest.h>

#include "support/clip.h"
#include "support/read_back.h"

namespace Testing {

// The stream has the clip's pictures and no others, in order, at its frame rate, and each with at least that PSNR
// against the clip drawn at the stream's size.
testing::AssertionResult ShowsClip(const Stream& video, const Clip& clip, double minPsnr = 32);

// The stream has the clip's sound from end to end, as the clip would sound at the stream's rate and with at least that
// SNR, and no more around it than an encoder's delay and a last block's padding.
testing::AssertionResult PlaysClip(const Stream& audio, const Clip& clip, double minSnr = 15);

// For a clip with a flash: the milliseconds by which the beep comes after it. Throws if either is missing.
double BeepAfterFlashMs(const Stream& video, const Stream& audio);

}  // namespace Testing
