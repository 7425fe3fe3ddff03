/*
 * Chooses the Matroska codec id for a stream and tells the caller which form of private data goes
 * with it. A table row for the codec wins, whatever the media type; without one, the type picks a
 * wrapper id, and for video the codec library's tag tables decide between QuickTime and VfW.
 */
#include "mkv/codec_ids.h"

#include <algorithm>

namespace Quenta {

using namespace KavrinLib;

namespace {

struct MkvCodecIdRow {
  const char* id;
  CodecID codec;
};

// Looked up by codec, so ids may repeat but a codec's first row wins. A new row also makes the
// codec native, which moves BuildCodecPrivate from a wrapped description to the codec's own data.
constexpr MkvCodecIdRow MkvCodecIdTable[] = {
    {"A_AAC", CodecID::Aac},
    {"A_AC3", CodecID::Ac3},
    {"A_DTS", CodecID::Dts},
    {"A_EAC3", CodecID::Eac3},
    {"A_FLAC", CodecID::Flac},
    {"A_MLP", CodecID::Mlp},
    {"A_MPEG/L2", CodecID::Mp2},
    {"A_MPEG/L3", CodecID::Mp3},
    {"A_PCM/FLOAT/IEEE", CodecID::PcmF32le},
    {"A_PCM/FLOAT/IEEE", CodecID::PcmF64le},
    {"A_PCM/INT/BIG", CodecID::PcmS16be},
    {"A_PCM/INT/BIG", CodecID::PcmS24be},
    {"A_PCM/INT/BIG", CodecID::PcmS32be},
    {"A_PCM/INT/LIT", CodecID::PcmS16le},
    {"A_PCM/INT/LIT", CodecID::PcmS24le},
    {"A_PCM/INT/LIT", CodecID::PcmS32le},
    {"A_PCM/INT/LIT", CodecID::PcmU8},
    {"A_QUICKTIME/QDM2", CodecID::Qdm2},
    {"A_REAL/14_4", CodecID::Ra144},
    {"A_REAL/28_8", CodecID::Ra288},
    {"A_REAL/ATRC", CodecID::Atrac3},
    {"A_REAL/COOK", CodecID::Cook},
    {"A_REAL/SIPR", CodecID::Sipr},
    {"A_TRUEHD", CodecID::Truehd},
    {"A_TTA1", CodecID::Tta},
    {"A_VORBIS", CodecID::Vorbis},
    {"A_WAVPACK4", CodecID::Wavpack},
    {"S_TEXT/UTF8", CodecID::Text},
    {"S_TEXT/ASS", CodecID::Ssa},
    {"S_VOBSUB", CodecID::DvdSubtitle},
    {"S_HDMV/PGS", CodecID::PgsSubtitle},
    {"V_DIRAC", CodecID::Dirac},
    {"V_MJPEG", CodecID::Mjpeg},
    {"V_MPEG1", CodecID::Mpeg1Video},
    {"V_MPEG2", CodecID::Mpeg2Video},
    {"V_MPEG4/ISO/ASP", CodecID::Mpeg4},
    {"V_MPEG4/ISO/AVC", CodecID::H264},
    {"V_MPEG4/MS/V3", CodecID::MsMpeg4V3},
    {"V_REAL/RV10", CodecID::Rv10},
    {"V_REAL/RV20", CodecID::Rv20},
    {"V_REAL/RV30", CodecID::Rv30},
    {"V_REAL/RV40", CodecID::Rv40},
    {"V_SNOW", CodecID::Snow},
    {"V_THEORA", CodecID::Theora},
    {"V_UNCOMPRESSED", CodecID::RawVideo},
    {"V_VP8", CodecID::Vp8},
};

bool IsQuickTimeCodec(CodecID codec) {
  if (find_codec_tag(CodecTagTable::QuickTimeVideo, codec) == 0) return false;
  // A codec tagged in both tables goes to VfW, except these three, which stay with QuickTime even
  // if RIFF has a tag for them.
  return find_codec_tag(CodecTagTable::RiffVideo, codec) == 0 || codec == CodecID::Svq1 || codec == CodecID::Svq3 ||
         codec == CodecID::Cinepak;
}

}  // namespace

MkvCodecId GetMkvCodecId(AVMediaType type, CodecID codec) {
  const auto* row = std::ranges::find(MkvCodecIdTable, codec, &MkvCodecIdRow::codec);
  if (row != std::end(MkvCodecIdTable)) return {.id = row->id, .native = true};

  if (type == AVMediaType::Audio) return {.id = "A_MS/ACM"};
  if (type != AVMediaType::Video) return {};
  if (IsQuickTimeCodec(codec)) return {.id = "V_QUICKTIME", .quickTime = true};
  // Also reached with no tag in either table; BuildCodecPrivate then raises unless the stream
  // carries its own codec_tag.
  return {.id = "V_MS/VFW/FOURCC"};
}

}  // namespace Quenta
