// A driver that is installed but does not open for compression.
#include "driver.h"

namespace Doubles {
namespace {

struct DecoderOnly final : Compressor {
  DecoderOnly() {
    code = "DECO";
    compresses = false;
  }

  bool Accepts(const Vfw::BITMAPINFOHEADER&) override { return false; }
  Packet Compress(const Vfw::ICCOMPRESS&) override { return {}; }
};

}  // namespace

std::unique_ptr<Compressor> MakeCompressor() { return std::make_unique<DecoderOnly>(); }

}  // namespace Doubles
