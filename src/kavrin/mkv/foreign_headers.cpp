// The CodecPrivate of tracks that Matroska describes in the words of another file format.
#include <algorithm>
#include <initializer_list>

#include "common/pictures.h"
#include "mkv/byte_reader.h"
#include "mkv/byte_writer.h"
#include "mkv/codec_private.h"

namespace Quenta {

using namespace KavrinLib;

namespace {

using Bytes = std::vector<uint8_t>;
using enum CodecID;

constexpr size_t kBitmapInfoHeaderSize = 40;
constexpr size_t kImageDescriptionSize = 86;
constexpr size_t kRealVideoHeaderSize = 26;

bool IsOneOf(const AVCodecContext& codec, std::initializer_list<CodecID> ids) {
  return std::ranges::find(ids, codec.codec_id) != ids.end();
}

int64_t WaveBitsPerSample(const AVCodecContext& codec) {
  if (IsOneOf(codec, {Mp2, Mp3, GsmMs})) return 0;
  if (IsOneOf(codec, {AdpcmImaWav, AdpcmMs, AdpcmG726, AdpcmYamaha})) return 4;
  const int bits = bits_per_codec_sample(codec.codec_id);
  return bits != 0 ? bits : 16;
}

int64_t WaveBlockAlign(const AVCodecContext& codec) {
  if (IsOneOf(codec, {Mp2, Mp3, Ac3})) return codec.frame_size;
  if (codec.codec_id == AdpcmG726) return 1;
  return codec.block_align != 0 ? codec.block_align : codec.channels * WaveBitsPerSample(codec) / 8;
}

uint64_t WaveBytesPerSecond(const AVCodecContext& codec) {
  if (!IsOneOf(codec, {PcmU8, PcmS16le, PcmS24le, PcmS32le, PcmF32le, PcmF64le})) return codec.bit_rate / 8;
  return static_cast<uint64_t>(codec.sample_rate) * static_cast<uint64_t>(WaveBlockAlign(codec));
}

// What follows cbSize.
Bytes WaveExtension(const AVCodecContext& codec) {
  Bytes extension;
  CByteWriter writer(extension);
  if (codec.codec_id == Mp3) {
    writer.PutLe16(1);     // wID
    writer.PutLe32(2);     // fdwFlags
    writer.PutLe16(1152);  // nBlockSize
    writer.PutLe16(1);     // nFramesPerBlock
    writer.PutLe16(1393);  // nCodecDelay
  } else if (codec.codec_id == Mp2) {
    writer.PutLe16(2);                            // fwHeadLayer
    writer.PutLe32(codec.bit_rate);               // dwHeadBitRate
    writer.PutLe16(codec.channels == 2 ? 1 : 8);  // fwHeadMode
    writer.PutLe16(0);                            // fwHeadModeExt
    writer.PutLe16(1);                            // wHeadEmphasis
    writer.PutLe16(16);                           // fwHeadFlags
    writer.Fill(8, 0);                            // dwPTSLow, dwPTSHigh
  } else if (IsOneOf(codec, {GsmMs, AdpcmImaWav})) {
    writer.PutLe16(codec.frame_size);  // wSamplesPerBlock
  } else {
    writer.PutBytes(codec.extradata);
  }
  return extension;
}

// RIFF records have an even size.
void PutPadded(CByteWriter& writer, std::span<const uint8_t> run) {
  writer.PutBytes(run);
  writer.Fill(run.size() % 2, 0);
}

uint32_t BitsPerPixel(const AVCodecContext& codec) {
  return codec.bits_per_coded_sample != 0 ? codec.bits_per_coded_sample : 24;
}

// QuickTime's and RealMedia's descriptions begin with their size and a tag. A host may have handed one over whole.
bool IsDescription(std::span<const uint8_t> extradata, size_t minSize, uint32_t tag) {
  return extradata.size() >= minSize && CByteReader(extradata.subspan(4)).TakeLe32() == tag;
}

}  // namespace

Bytes BuildWaveFormatCodecPrivate(const AVCodecContext& codec, uint32_t tag) {
  const Bytes extension = WaveExtension(codec);
  if (tag == 0 || tag > UINT16_MAX || extension.size() > UINT16_MAX) return {};

  Bytes format;
  CByteWriter writer(format);
  writer.PutLe16(tag);
  writer.PutLe16(codec.channels);
  writer.PutLe32(codec.sample_rate);
  writer.PutLe32(WaveBytesPerSecond(codec));
  writer.PutLe16(WaveBlockAlign(codec));
  writer.PutLe16(WaveBitsPerSample(codec));
  writer.PutLe16(extension.size());  // even when 0: without it, readers do not take the record for a WAVEFORMATEX
  PutPadded(writer, extension);
  return format;
}

Bytes BuildBitmapInfoCodecPrivate(const AVCodecContext& codec, uint32_t tag) {
  const uint32_t bits = BitsPerPixel(codec);
  Bytes header;
  CByteWriter writer(header);
  writer.PutLe32(kBitmapInfoHeaderSize + codec.extradata.size());
  writer.PutLe32(codec.width);
  writer.PutLe32(codec.height);
  writer.PutLe16(1);  // biPlanes
  writer.PutLe16(bits);
  writer.PutLe32(tag);
  writer.PutLe32(static_cast<uint64_t>(codec.width) * codec.height * (bits / 8));
  writer.Fill(16, 0);  // no resolution and no palette
  PutPadded(writer, codec.extradata);
  return header;
}

Bytes BuildQuickTimeCodecPrivate(const AVCodecContext& codec, uint32_t tag) {
  if (IsDescription(codec.extradata, kImageDescriptionSize, tag)) return codec.extradata;
  // A newer codec, such as HEVC, wants its configuration in a box of its own and its packets framed to match.
  if (codec.codec_id >= FirstNewer && !codec.extradata.empty()) return {};

  constexpr uint32_t k72Dpi = 72 << 16;
  Bytes description;
  CByteWriter writer(description);
  writer.PutBe32(kImageDescriptionSize + codec.extradata.size());
  writer.PutLe32(tag);
  writer.Fill(6, 0);
  writer.PutBe16(1);   // data reference
  writer.Fill(16, 0);  // version, vendor and qualities
  writer.PutBe16(codec.width);
  writer.PutBe16(codec.height);
  writer.PutBe32(k72Dpi);
  writer.PutBe32(k72Dpi);
  writer.PutBe32(0);   // data size
  writer.PutBe16(1);   // pictures per sample
  writer.Fill(32, 0);  // the compressor's name
  writer.PutBe16(BitsPerPixel(codec));
  writer.PutBe16(0xFFFF);  // no colour table
  writer.PutBytes(codec.extradata);
  return description;
}

Bytes BuildRealVideoCodecPrivate(const AVCodecContext& codec, uint32_t tag) {
  constexpr uint32_t kVideoTag = MakeCodecTag("VIDO");
  if (codec.extradata.empty() || IsDescription(codec.extradata, kRealVideoHeaderSize, kVideoTag)) {
    return codec.extradata;
  }

  Bytes header;
  CByteWriter writer(header);
  writer.PutBe32(kRealVideoHeaderSize + codec.extradata.size());
  writer.PutLe32(kVideoTag);
  writer.PutLe32(tag);
  writer.PutBe16(codec.width);
  writer.PutBe16(codec.height);
  writer.PutBe16(12);  // bits per pixel
  writer.PutBe32(0);   // padding of the picture
  writer.PutBe32(codec.time_base.num > 0 ? int64_t{codec.time_base.den} * 0x10000 / codec.time_base.num : 0);
  writer.PutBytes(codec.extradata);
  return header;
}

}  // namespace Quenta
