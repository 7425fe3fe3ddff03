// A compressor without state or dialogs that hands back what it was given.
#include "driver.h"
#include "records.h"

namespace Doubles {
namespace {

struct Raw final : Compressor {
  Raw() {
    code = "RAW ";
    name = u"Fake raw";
  }

  bool Accepts(const Vfw::BITMAPINFOHEADER& input) override { return input.biBitCount == 24; }

  Packet Compress(const Vfw::ICCOMPRESS& request) override {
    RawPacket record{request.lFrameNum, announced.lDataRate, announced.lKeyRate, announced.dwRate, announced.dwScale};
    Packet packet{.key = (request.dwFlags & Vfw::ICCOMPRESS_KEYFRAME) != 0};
    packet.Append(BytesOf(record));
    for (int y = 0; y < request.lpbiInput->biHeight; ++y) packet.Append(BitmapRow(request, y));
    return packet;
  }
};

}  // namespace

std::unique_ptr<Compressor> MakeCompressor() { return std::make_unique<Raw>(); }

}  // namespace Doubles
