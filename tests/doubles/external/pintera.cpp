// Stands in for the Windows Media encoder library. Its output is no video: it records what the encoder was given.
#include <cstring>

#include "fake_encoder.h"
#include "records.h"

namespace Doubles {
namespace {

class FakeWindowsMediaEncoder final : public FakeEncoder {
 public:
  explicit FakeWindowsMediaEncoder(const char* codec) : codec_(codec) {}

  bool KAVRIN_CALL Open() override {
    // The 64-bit time base is split into halves, low one first: 0x0000000200000001 becomes 1 and
    // 2.
    WindowsMediaHeader header{{},     param_.bit_rate, uint32_t(param_.time_base), uint32_t(param_.time_base >> 32),
                              width_, height_};
    // Copies four characters without the terminator, since the field has no room for it.
    std::memcpy(header.codec, codec_, sizeof(header.codec));
    extraData_.resize(sizeof(header));
    std::memcpy(extraData_.data(), &header, sizeof(header));
    // The header is filled in even when Open refuses. The division drops the remainder, so any
    // rate from 1000 to 1999 bit/s counts as 1.
    return param_.bit_rate / 1000 != kRefusesToOpen;
  }

  Quenta::ICompressedFrame* KAVRIN_CALL Encode(Quenta::IRawVideoFrame* picture) override {
    // Trouble strikes only on the second picture, so the first always gives a key packet.
    const int trouble = pictures_ == 1 ? param_.bit_rate / 1000 : 0;
    packet_.key = pictures_++ == 0;
    if (trouble == kFails) GetVarneException()->Set(errIO, "The fake encoder failed", 0, "pintera");
    if (trouble == kFails || trouble == kGivesNoBytes) return nullptr;
    // Every byte is the first luma sample: one normally, or 16777216 of them for a packet that is
    // too large.
    packet_.bytes.assign(trouble == kGivesTooMuch ? 1 << 24 : 1, Planes(*picture).data[0][0]);
    return &packet_;
  }

 private:
  // Only the pointer is kept, which is enough for the literals passed by the two functions below.
  const char* codec_;
  int pictures_ = 0;
};

}  // namespace
}  // namespace Doubles

KAVRIN_EXPORT Quenta::IVideoEncoderEx* KAVRIN_CALL CreateVC1Encoder() {
  return new Doubles::FakeWindowsMediaEncoder("WVC1");
}

KAVRIN_EXPORT Quenta::IVideoEncoderEx* KAVRIN_CALL CreateWMV3Encoder() {
  return new Doubles::FakeWindowsMediaEncoder("WMV3");
}
