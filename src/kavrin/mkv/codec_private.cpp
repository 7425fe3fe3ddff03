// The choice of a builder, and the builders that need nothing but the extradata.
#include "mkv/codec_private.h"

#include <algorithm>

#include "common/pictures.h"
#include "mkv/byte_reader.h"
#include "mkv/byte_writer.h"
#include "varnebased/exception.h"

namespace Quenta {

using namespace KavrinLib;
using namespace std::string_view_literals;

namespace {

using Bytes = std::vector<uint8_t>;
using ByteSpan = std::span<const uint8_t>;

constexpr int kNalSps = 7;
constexpr int kNalPps = 8;
constexpr size_t kMaxSpsCount = 31;
constexpr size_t kMaxPpsCount = 255;
constexpr size_t kMinSpsSize = 4;  // the unit's header, profile, compatibility and level

constexpr std::string_view kFlacMarker = "fLaC";
constexpr size_t kFlacStreamInfoSize = 34;
constexpr size_t kFlacPrefixSize = 8;  // the marker and a block header

constexpr std::array kAacSampleRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};

// The distinct units of one type, in order, out of units behind 4-byte lengths. None if they are more than `maxCount`
// or one is too long for a configuration record.
std::vector<ByteSpan> FindParameterSets(ByteSpan units, int type, size_t maxCount) {
  std::vector<ByteSpan> sets;
  for (CByteReader reader(units); !reader.Rest().empty();) {
    const ByteSpan unit = reader.Take(reader.TakeBigEndian(4));
    if (unit.empty() || (unit[0] & 0x1F) != type) continue;
    // A set replaces any earlier one with its id, so of two equal ones the later counts.
    std::erase_if(sets, [&](ByteSpan earlier) { return std::ranges::equal(earlier, unit); });
    if (sets.size() == maxCount || unit.size() > UINT16_MAX) return {};
    sets.push_back(unit);
  }
  return sets;
}

void PutParameterSets(CByteWriter& writer, const std::vector<ByteSpan>& sets) {
  for (const ByteSpan set : sets) {
    writer.PutBe16(set.size());
    writer.PutBytes(set);
  }
}

size_t TakeXiphSize(CByteReader& reader) {
  size_t size = 0;
  for (uint32_t byte = 0xFF; byte == 0xFF; size += byte) byte = reader.TakeBigEndian(1);
  return size;
}

int AacSampleRate(size_t index) { return index < kAacSampleRates.size() ? kAacSampleRates[index] : 0; }

// The four characters that name the layout of the pictures. The writer stores them as the track's ColourSpace.
Bytes BuildColourSpace(uint32_t tag) {
  Bytes fourcc;
  if (tag != 0) CByteWriter(fourcc).PutLe32(tag);
  return fourcc;
}

Bytes BuildNativeCodecPrivate(const AVCodecContext& codec) {
  switch (codec.codec_id) {
    case CodecID::Vorbis: return BuildXiphCodecPrivate(codec.extradata, kVorbisFirstHeaderSize);
    case CodecID::Theora: return BuildXiphCodecPrivate(codec.extradata, kTheoraFirstHeaderSize);
    case CodecID::Flac: return BuildFlacCodecPrivate(codec.extradata);
    case CodecID::H264: return BuildAvcCodecPrivate(codec.extradata);
    case CodecID::Rv10: return BuildRealVideoCodecPrivate(codec, MakeCodecTag("RV10"));
    case CodecID::Rv20: return BuildRealVideoCodecPrivate(codec, MakeCodecTag("RV20"));
    case CodecID::Rv30: return BuildRealVideoCodecPrivate(codec, MakeCodecTag("RV30"));
    case CodecID::Rv40: return BuildRealVideoCodecPrivate(codec, MakeCodecTag("RV40"));
    case CodecID::RawVideo: return BuildColourSpace(codec.codec_tag);
    default: return codec.extradata;
  }
}

// The stream's own tag, or else the table's for its codec.
uint32_t FindCodecTag(const AVCodecContext& codec, CodecTagTable table) {
  return codec.codec_tag != 0 ? codec.codec_tag : find_codec_tag(table, codec.codec_id);
}

}  // namespace

Bytes BuildCodecPrivate(const AVCodecContext& codec, bool native, bool quickTime) {
  return Boundary(Bytes{}, [&] {
    if (native) return BuildNativeCodecPrivate(codec);
    if (quickTime) return BuildQuickTimeCodecPrivate(codec, FindCodecTag(codec, CodecTagTable::QuickTimeVideo));
    if (codec.codec_type == AVMediaType::Video) {
      const uint32_t tag = FindCodecTag(codec, CodecTagTable::RiffVideo);
      if (tag == 0) Raise(errUnexpected, "errmBadVideoTagsWriteCodecPrivate");
      return BuildBitmapInfoCodecPrivate(codec, tag);
    }
    if (codec.codec_type == AVMediaType::Audio) {
      const uint32_t tag = FindCodecTag(codec, CodecTagTable::RiffAudio);
      if (tag == 0) Raise(errUnexpected, "errmBadAudioTagsWriteCodecPrivate");
      return BuildWaveFormatCodecPrivate(codec, tag);
    }
    return Bytes{};
  });
}

bool BeginsWithStartCode(ByteSpan data) { return HasMarker(data, 0, "\0\0\1"sv) || HasMarker(data, 0, "\0\0\0\1"sv); }

Bytes BuildAvcCodecPrivate(ByteSpan extradata) {
  if (extradata.size() <= 6) return {};
  if (!BeginsWithStartCode(extradata)) return {extradata.begin(), extradata.end()};

  Bytes units;
  avc_parse_nal_units(extradata, units);
  const std::vector<ByteSpan> sequenceSets = FindParameterSets(units, kNalSps, kMaxSpsCount);
  const std::vector<ByteSpan> pictureSets = FindParameterSets(units, kNalPps, kMaxPpsCount);
  if (sequenceSets.empty() || pictureSets.empty() || sequenceSets.back().size() < kMinSpsSize) return {};

  Bytes record;
  CByteWriter writer(record);
  writer.Put8(1);  // version
  for (size_t i = 1; i < kMinSpsSize; ++i) writer.Put8(sequenceSets.back()[i]);
  writer.Put8(0xFF);  // units stand behind 4-byte lengths
  writer.Put8(0xE0 | sequenceSets.size());
  PutParameterSets(writer, sequenceSets);
  writer.Put8(pictureSets.size());
  PutParameterSets(writer, pictureSets);
  return record;
}

std::optional<XiphHeaders> SplitXiphHeaders(ByteSpan extradata, size_t firstHeaderSize) {
  XiphHeaders headers;
  CByteReader reader(extradata);
  if (CByteReader(extradata).TakeBigEndian(2) == firstHeaderSize) {
    for (ByteSpan& header : headers) header = reader.Take(reader.TakeBigEndian(2));
  } else if (reader.TakeBigEndian(1) == headers.size() - 1) {
    const size_t firstSize = TakeXiphSize(reader);
    const size_t secondSize = TakeXiphSize(reader);
    headers = {reader.Take(firstSize), reader.Take(secondSize), reader.Rest()};
  } else {
    return std::nullopt;
  }
  if (reader.IsOverrun()) return std::nullopt;
  return headers;
}

Bytes BuildXiphCodecPrivate(ByteSpan extradata, size_t firstHeaderSize) {
  const std::optional<XiphHeaders> headers = SplitXiphHeaders(extradata, firstHeaderSize);
  if (!headers) return {};

  Bytes laced;
  CByteWriter writer(laced);
  writer.Put8(headers->size() - 1);
  for (const ByteSpan header : std::span(*headers).first(2)) {
    writer.Fill(header.size() / 255, 0xFF);
    writer.Put8(header.size() % 255);
  }
  for (const ByteSpan header : *headers) writer.PutBytes(header);
  return laced;
}

bool CheckFlacExtradata(ByteSpan extradata) {
  return extradata.size() >= kFlacStreamInfoSize + (HasMarker(extradata, 0, kFlacMarker) ? kFlacPrefixSize : 0);
}

Bytes BuildFlacCodecPrivate(ByteSpan extradata) {
  if (!CheckFlacExtradata(extradata)) return {};

  Bytes stream;
  CByteWriter writer(stream);
  if (!HasMarker(extradata, 0, kFlacMarker)) {
    writer.PutLe32(MakeCodecTag(kFlacMarker));
    writer.PutBe32(0x80000000 | kFlacStreamInfoSize);  // the last block, of type STREAMINFO
  }
  writer.PutBytes(extradata);
  return stream;
}

AacSampleRates ParseAacSampleRates(ByteSpan extradata) {
  AacSampleRates rates;
  if (extradata.size() >= 2) rates.core = AacSampleRate((extradata[0] & 7) << 1 | extradata[1] >> 7);
  // Encoders also write these five bytes to say that there is no SBR. The bits of the rate are then padding.
  const bool hasSbr = extradata.size() == 5 && (extradata[4] & 0x80) != 0;
  if (hasSbr) rates.output = AacSampleRate((extradata[4] >> 3) & 15);
  return rates;
}

}  // namespace Quenta
