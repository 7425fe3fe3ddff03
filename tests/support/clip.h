#pragma once

#include <optional>

#include "support/pictures.h"
#include "support/sound.h"

namespace Testing {

// A film to export: MovingImages over a Tone of the same length.
struct Clip {
  int pictures = 25;
  int width = 192;
  int height = 144;
  double frameRate = 25;
  int grain = 0;
  Layout layout = {};

  int sampleRate = 48000;
  int channels = 2;
  Quenta::SampleFormat sampleFormat = Quenta::SampleFormat::S16;
  int toneBits = 16;
  int blockSize = 1000;  // samples per channel in a write: no encoder's frame size

  // Makes it a dark and silent film instead, but for this one bright picture and a beep that starts with it.
  std::optional<int> flashAt = {};

  double Seconds() const { return pictures / frameRate; }
  Image ImageAt(int number) const;
  Picture PictureAt(int number) const;
  Sound MakeSound() const;
};

}  // namespace Testing
