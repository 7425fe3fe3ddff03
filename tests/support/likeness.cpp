/*
 * Makes the clip again at the decoded stream's size or sample rate and compares the two. Counts
 * and offsets are checked before likeness, since the comparisons need them to line up. A mismatch
 * comes back as an assertion that says what differs and where.
 */
#include "support/likeness.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Testing {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

AssertionResult ShowsClip(const Stream& video, const Clip& clip, double minPsnr) {
  if (std::ssize(video.pictures) != clip.pictures) {
    return AssertionFailure() << "wanted " << clip.pictures << " pictures, and got " << video.pictures.size() << ": "
                              << testing::PrintToString(video.PictureNumbers());
  }
  // This copy takes on each decoded picture's size in turn, because Psnr refuses pictures of
  // unequal size.
  Clip scaled = clip;
  for (int i = 0; i < clip.pictures; ++i) {
    const DecodedPicture& picture = video.pictures[i];
    scaled.width = picture.width;
    scaled.height = picture.height;
    // A clip with a flash skips the number check, but not the PSNR one.
    if (!clip.flashAt && NumberOf(picture) != i) {
      return AssertionFailure() << "picture " << i << " shows number " << NumberOf(picture);
    }
    if (const double psnr = Psnr(scaled.ImageAt(i), picture); psnr < minPsnr) {
      return AssertionFailure() << "picture " << i << " has a PSNR of " << psnr << " dB";
    }
    // Some containers count in milliseconds, and some give no time to a picture that is held back to the end.
    if (const double time = picture.time - video.pictures[0].time; std::abs(time - i / clip.frameRate) > 0.0011) {
      return AssertionFailure() << "picture " << i << " comes " << time << " s after the first";
    }
  }
  return AssertionSuccess();
}

AssertionResult PlaysClip(const Stream& audio, const Clip& clip, double minSnr) {
  constexpr int kMostDelay = 4096;
  constexpr int kMostPadding = 4608;

  Clip resampled = clip;
  resampled.sampleRate = audio.sound.sampleRate;
  const Sound expected = resampled.MakeSound();
  const int delay = FindDelay(expected, audio.sound, kMostDelay);
  // With 48000 samples expected, 50176 decoded and a delay of 1024, the padding is 1152. The sign
  // checks below make sure that the whole expected sound lies within the decoded one before Snr
  // compares them.
  const int padding = audio.sound.Count() - delay - expected.Count();
  if (delay < 0) return AssertionFailure() << "the first " << -delay << " samples are missing";
  if (padding < 0) return AssertionFailure() << "the last " << -padding << " samples are missing";
  if (padding > kMostPadding) return AssertionFailure() << padding << " samples follow the end";
  if (const double snr = Snr(expected, audio.sound, delay); snr < minSnr) {
    return AssertionFailure() << "the SNR is " << snr << " dB, at a delay of " << delay << " samples";
  }
  return AssertionSuccess();
}

double BeepAfterFlashMs(const Stream& video, const Stream& audio) {
  const auto flash = std::find_if(video.pictures.begin(), video.pictures.end(),
                                  [](const Image& picture) { return MeanLuma(picture) > 128; });
  if (flash == video.pictures.end()) throw std::runtime_error("There is no flash");
  // Turns seconds into milliseconds: sound that starts at 0.02 with its beep 1.0 in, against a
  // flash at 1.0, gives 20. A beep before the flash gives a negative number.
  return (audio.soundStart + BeepTime(audio.sound) - flash->time) * 1000;
}

}  // namespace Testing
