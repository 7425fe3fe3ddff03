// What the tests and the fake compressors tell each other, through saved states and packets.
#pragma once

#include <cstdint>

namespace Doubles {

// The state of "FFV1": the numbers of the pictures on which it is to misbehave.
struct LosslessState {
  int32_t skippedPicture = -1;    // gives no bytes
  int32_t failingPicture = -1;    // answers with an error
  int32_t oversizedPicture = -1;  // claims more bytes than there is room for
};

// "RAW " takes 24-bit pictures only. Its packet is this record, then the rows from the top down, without padding.
struct RawPacket {
  int32_t pictureNumber;
  int32_t bytesPerSecond;
  int32_t keyRate;
  uint32_t rate;
  uint32_t scale;
};

// The state of "VP62", in which everything but the code starts as 0x55555555.
struct Vp6State {
  char code[4];
  int32_t words[47];

  int32_t At(int byteOffset) const { return words[byteOffset / 4 - 1]; }
};

// A packet of "VP62" is this record, then the brightness (luma, or green) of each pixel. As in VP6, the rows of that
// picture run from the bottom of the bitmap to its top. With 0 kbit/s in its state it gives no packets.
struct Vp6Packet {
  uint8_t frameMode;  // 0 for a key picture and else 0x80, which is all that a demuxer reads of VP6
  int32_t width;
  int32_t height;
  Vp6State state;
};

// "VP62" sees a change of scene in this picture of an RGB stream, and makes it a key picture unasked.
inline constexpr int kVp6SceneChange = 3;

}  // namespace Doubles
