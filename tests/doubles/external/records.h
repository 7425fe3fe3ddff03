// What the tests and the fake Windows Media encoders tell each other.
#pragma once

#include <cstdint>

namespace Doubles {

// Their extra data. A packet is the picture's first luma sample.
struct WindowsMediaHeader {
  char codec[4];  // "WVC1" or "WMV3"
  int32_t bitRate;
  uint32_t timeBaseLow;
  uint32_t timeBaseHigh;
  uint32_t width;
  uint32_t height;
};

// Bit rates, in kbit/s, that make them misbehave: in Open, or on the second picture.
enum WindowsMediaTrouble {
  kRefusesToOpen = 1,
  kGivesNoBytes = 2,  // and leaves the error record as it is
  kFails = 3,
  kGivesTooMuch = 4,
};

}  // namespace Doubles
