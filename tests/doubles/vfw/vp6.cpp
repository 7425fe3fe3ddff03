// Stands in for the VP6 compressor. Its packets are no VP6: they record its state and the picture as VP6 would code it.
#include <algorithm>

#include "driver.h"
#include "records.h"

namespace Doubles {
namespace {

using namespace Vfw;

class Vp6 final : public Compressor {
 public:
  Vp6() {
    code = "VP62";
    name = u"Fake VP6";
    hasConfigure = true;
    // The span looks into state_ itself, so a state that the host sets is what Compress reads
    // next. The fill covers the code too, which is why the code is copied in afterwards.
    state = BytesOf(state_);
    std::ranges::fill(state, 0x55);
    std::ranges::copy(code, state_.code);
  }

  bool Accepts(const BITMAPINFOHEADER& input) override {
    return input.biCompression == BI_RGB ? input.biBitCount == 32 : input.biWidth % 16 == 0 && input.biHeight % 16 == 0;
  }

  Packet Compress(const ICCOMPRESS& request) override {
    // Offset 20 is words[4], since the code takes the first four bytes.
    if (state_.At(20) == 0) return {};

    const BITMAPINFOHEADER& input = *request.lpbiInput;
    const bool rgb = input.biCompression == BI_RGB;
    const bool key = (request.dwFlags & ICCOMPRESS_KEYFRAME) || (rgb && request.lFrameNum == kVp6SceneChange);
    Vp6Packet record{uint8_t(key ? 0 : 0x80), input.biWidth, input.biHeight, state_};
    Packet packet{.key = key};
    packet.Append(BytesOf(record));
    for (int y = input.biHeight - 1; y >= 0; --y) {
      const std::span<const uint8_t> row = BitmapRow(request, y);
      // Green is the second of four bytes in RGB, and luma is every second byte otherwise: x = 3
      // reads byte 13 or byte 6.
      for (int x = 0; x < input.biWidth; ++x) packet.bytes.push_back(row[rgb ? 4 * x + 1 : 2 * x]);
    }
    return packet;
  }

 private:
  Vp6State state_{};
};

}  // namespace

std::unique_ptr<Compressor> MakeCompressor() { return std::make_unique<Vp6>(); }

}  // namespace Doubles
