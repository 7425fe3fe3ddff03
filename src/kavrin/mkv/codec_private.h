// A Matroska track's CodecPrivate. The extradata may be anything at all: a builder that cannot use it gives no bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kavrinlib2/codec.h"

namespace Quenta {

// What goes with the codec id that GetMkvCodecId gives. No bytes, with the reason in the thread's error record, for a
// codec that has neither an id of its own nor a tag.
std::vector<uint8_t> BuildCodecPrivate(const KavrinLib::AVCodecContext& codec, bool native, bool quickTime);

// True for H.264 data in the form that has 00 00 01 or 00 00 00 01 before each unit.
bool BeginsWithStartCode(std::span<const uint8_t> data);

// An AVC decoder configuration record (ISO/IEC 14496-15), from one or from parameter sets behind start codes.
std::vector<uint8_t> BuildAvcCodecPrivate(std::span<const uint8_t> extradata);

inline constexpr size_t kVorbisFirstHeaderSize = 30;
inline constexpr size_t kTheoraFirstHeaderSize = 42;

// The three headers of Vorbis or Theora, from behind 16-bit lengths or out of Xiph lacing.
using XiphHeaders = std::array<std::span<const uint8_t>, 3>;
std::optional<XiphHeaders> SplitXiphHeaders(std::span<const uint8_t> extradata, size_t firstHeaderSize);
std::vector<uint8_t> BuildXiphCodecPrivate(std::span<const uint8_t> extradata, size_t firstHeaderSize);

// True for a STREAMINFO block, bare or at the start of a FLAC stream.
bool CheckFlacExtradata(std::span<const uint8_t> extradata);
std::vector<uint8_t> BuildFlacCodecPrivate(std::span<const uint8_t> extradata);

// A WAVEFORMATEX, a BITMAPINFOHEADER and a QuickTime sample description, each with the extradata behind it.
std::vector<uint8_t> BuildWaveFormatCodecPrivate(const KavrinLib::AVCodecContext& codec, uint32_t tag);
std::vector<uint8_t> BuildBitmapInfoCodecPrivate(const KavrinLib::AVCodecContext& codec, uint32_t tag);
std::vector<uint8_t> BuildQuickTimeCodecPrivate(const KavrinLib::AVCodecContext& codec, uint32_t tag);

// RealMedia's description of a video stream, likewise. No decoder can start without the extradata.
std::vector<uint8_t> BuildRealVideoCodecPrivate(const KavrinLib::AVCodecContext& codec, uint32_t tag);

// In Hz, each 0 where the AudioSpecificConfig does not say.
struct AacSampleRates {
  int core = 0;
  int output = 0;  // after spectral band replication
};
AacSampleRates ParseAacSampleRates(std::span<const uint8_t> extradata);

}  // namespace Quenta
