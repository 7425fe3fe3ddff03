#include "mkv/block_payload.h"

#include "mkv/byte_reader.h"
#include "mkv/byte_writer.h"
#include "mkv/codec_private.h"

namespace Quenta {

using namespace KavrinLib;

namespace {

constexpr std::string_view kWavPackMarker = "wvpk";

// Of each WavPack block's header Matroska keeps the flags and the checksum, and the size where a frame has several.
void StripWavPackHeaders(std::span<const uint8_t> packet, std::vector<uint8_t>& frame) {
  constexpr uint32_t kFirstBlock = 0x800;
  constexpr uint32_t kOnlyBlock = kFirstBlock | 0x1000;

  frame.clear();
  CByteWriter writer(frame);
  for (CByteReader blocks(packet); HasMarker(blocks.Rest(), 0, kWavPackMarker);) {
    blocks.Take(kWavPackMarker.size());
    CByteReader block(blocks.Take(blocks.TakeLe32()));
    block.Take(12);  // the version, and the block's place in a file
    const uint32_t samples = block.TakeLe32();
    const uint32_t flags = block.TakeLe32();
    const uint32_t checksum = block.TakeLe32();
    if (block.IsOverrun()) return frame.clear();

    if (flags & kFirstBlock) writer.PutLe32(samples);
    writer.PutLe32(flags);
    writer.PutLe32(checksum);
    if ((flags & kOnlyBlock) != kOnlyBlock) writer.PutLe32(block.Rest().size());
    writer.PutBytes(block.Rest());
  }
}

}  // namespace

std::span<const uint8_t> MakeBlockPayload(const AVCodecContext& codec, std::span<const uint8_t> packet,
                                          std::vector<uint8_t>& scratch) {
  // The extradata decides, because a unit's 4-byte length can look like a start code.
  if (codec.codec_id == CodecID::H264 && BeginsWithStartCode(codec.extradata)) {
    avc_parse_nal_units(packet, scratch);
    return scratch;
  }
  if (codec.codec_id == CodecID::Wavpack && HasMarker(packet, 0, kWavPackMarker)) {
    StripWavPackHeaders(packet, scratch);
    return scratch;
  }
  return packet;
}

}  // namespace Quenta
