/*
 * Derives a clip's pictures and sound from its settings; with flashAt, flash and beep share one
 * moment.
 */
#include "support/clip.h"

namespace Testing {

Image Clip::ImageAt(int number) const {
  if (flashAt) return GreyImage(number == *flashAt ? 235 : 16, width, height);
  return MovingImage(number, width, height, grain);
}

Picture Clip::PictureAt(int number) const {
  Picture picture(ImageAt(number), layout);
  // Cuts to whole milliseconds: at 30 per second, picture 10 gets 333.
  picture->timeMs = static_cast<int32_t>(number * 1000 / frameRate);
  return picture;
}

Sound Clip::MakeSound() const {
  if (flashAt) return Beep(Seconds(), *flashAt / frameRate, sampleRate, channels);
  return Tone(Seconds(), sampleRate, channels, toneBits);
}

}  // namespace Testing
