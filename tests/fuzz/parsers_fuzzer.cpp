// The code that parses bytes from outside: extradata, packets, subtitle bitmaps, the header template, encoded text.
#include <string>

#include "kavrinlib2/codec.h"
#include "mkv/block_payload.h"
#include "mkv/codec_ids.h"
#include "mkv/codec_private.h"
#include "nvidia/bitstream.h"
#include "subtitileenc/dvd_scaler.h"
#include "subtitileenc/dvdsubenc.h"
#include "subtitle_bitmap.h"
#include "varnebased/exception.h"
#include "varnebased/sysutils/encoding.h"
#include "varnebased/sysutils/text.h"

namespace Fuzz {
namespace {

using namespace KavrinLib;
using namespace Quenta;
using namespace VarneBased;

// A view and no copy: it is good only while the vector lives and keeps its size. Zero bytes inside
// count as text.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void ChooseCodec(Choices& choose, AVCodecContext& codec) {
  // Video ids count from 0, and those of PCM, ADPCM, other audio and subtitles each from a round number. Half of the
  // time it is one whose extradata is taken apart.
  using enum CodecID;
  const int family = choose.Among({0, 0x10000, 0x11000, 0x15000, 0x17000});
  // The families lie further apart than the offset reaches: 0x10000 + 127 is 0x1007F, still below
  // 0x11000.
  codec.codec_id = choose.ConsumeBool() ? choose.Among({H264, Theora, Vorbis, Flac, Aac, Rv10, Rv40, RawVideo})
                                        : static_cast<CodecID>(family + choose.Between(0, 127));
  const auto id = static_cast<int>(codec.codec_id);
  // Derived from the id whichever branch chose it, so the two agree: 0x15005 is audio, 0x17003 a
  // subtitle.
  codec.codec_type = id < 0x10000 ? AVMediaType::Video : id < 0x17000 ? AVMediaType::Audio : AVMediaType::Subtitle;
  codec.codec_tag = choose.OneIn(4) ? choose.ConsumeIntegral<uint32_t>() : 0;
  codec.width = choose.Number(320);
  codec.height = choose.Number(240);
  codec.time_base = {choose.Number(1001), choose.Number(25025)};
  codec.bit_rate = choose.Number(128'000);
  codec.sample_rate = choose.Number(48000);
  codec.channels = choose.Number(2);
  codec.frame_size = choose.Number(1152);
  codec.block_align = choose.Number(0);
  codec.bits_per_coded_sample = choose.Number(0);
}

// The codec is chosen first, because the extradata then takes every byte that is left. The results
// are dropped: the input only has to get through the parsers.
void ParseExtraData(Choices& choose) {
  AVCodecContext codec;
  ChooseCodec(choose, codec);
  codec.extradata = choose.ConsumeRemainingBytes<uint8_t>();
  const MkvCodecId id = GetMkvCodecId(codec.codec_type, codec.codec_id);
  BuildCodecPrivate(codec, id.native, id.quickTime);
  // Run whatever the codec is, so this parser also meets extradata that was never AAC.
  ParseAacSampleRates(codec.extradata);
}

void ParsePacket(Choices& choose) {
  AVCodecContext codec;
  codec.codec_id = choose.Among({CodecID::H264, CodecID::Wavpack});
  // Fixed, so that all the input after the choice of codec becomes the packet.
  codec.extradata = {0, 0, 0, 1, 0x67};
  const std::vector<uint8_t> packet = choose.ConsumeRemainingBytes<uint8_t>();
  std::vector<uint8_t> scratch;
  MakeBlockPayload(codec, packet, scratch);
  IsIdrPicture(packet);
  FindIdrStartCode(packet.data(), static_cast<uint32_t>(packet.size()));
  Boundary(false, [&] { return ParameterSetsToAnnexB(packet).empty(); });
}

void ScaleAndEncodeSubtitle(Choices& choose) {
  // Only the upper end is capped.
  const auto side = [&] { return std::min(choose.Number(choose.Between(16, 1280)), 1280); };
  // Braces evaluate their values from left to right, so an input gives the same width and height
  // with any compiler.
  CDvdSubtitleScaler scaler{side(), side()};
  scaler.RewriteDvdSubtitleHeaderSize(AsText(choose.Bytes(100)));
  // The events are scaled from a plain size: from a tiny one they would grow to millions of pixels, which is only slow.
  scaler.RewriteDvdSubtitleHeaderSize(choose.Among({"size: 720x576", "size: 1920x1080", "size: 999999999x480", ""}));

  // These own the pixels and palettes that the event's rectangles only point to, so they must
  // outlive the scaling.
  std::vector<SubtitleBitmap> bitmaps;
  for (int count = choose.Among({1, 2, 3, 0}); count > 0; --count) bitmaps.emplace_back(choose);
  AVSubtitle event{.end_display_time = static_cast<uint32_t>(choose.Number(2000))};
  for (const SubtitleBitmap& b : bitmaps) {
    const auto* palette = reinterpret_cast<const uint8_t*>(b.palette.data());
    // The second line size is that of the palette: 256 entries of 4 bytes make 1024.
    event.rects.push_back({b.x, b.y, b.width, b.height, b.colorCount, {{b.pixels.data(), palette}, {b.width, 1024}}});
  }
  const AVSubtitle* scaled = scaler.ScaleDvdSubtitle(event);
  if (!scaled) return;

  // The size field has 16 bits, so 0x10000 bytes hold any unit it can state. The short buffers try
  // an encoder that runs out of room.
  std::vector<uint8_t> unit(choose.OneIn(4) ? choose.Between(0, 300) : 0x10000);
  const int size = EncodeDvdSubtitle(unit, *scaled);
  // The size is big-endian: bytes 1 and 44 mean 300. A negative size is tested first, so a failed
  // encoding never indexes an empty unit.
  Expect(size < 0 || size == (unit[0] << 8 | unit[1]), "a subpicture unit begins with its size");
}

void ParseText(Choices& choose) {
  const std::vector<uint8_t> bytes = choose.ConsumeRemainingBytes<uint8_t>();
  std::string text(AsText(bytes));
  Expect(base64_decode(base64_encode(bytes)) == text, "Base64 gives back what it was given");
  // The division comes first, so an incomplete group counts for nothing: 10 characters allow 2 * 3
  // = 6 bytes.
  Expect(base64_decode(AsText(bytes)).size() <= bytes.size() / 4 * 3, "four characters hold three bytes at most");

  // Through c_str() the conversion sees the text only up to its first zero byte, unlike the Base64
  // checks above.
  const std::u16string wide = utf8_to_wstring(text.c_str());
  Expect(utf8_to_wstring(wide_to_utf8(wide.c_str()).c_str()) == wide, "text that was converted once is well formed");
  ansi_to_utf8(utf8_to_ansi(text.c_str()).c_str());

  std::string decoded;
  hex_decode_separated(decoded, AsText(bytes), " ,");
  hex_decode(text, decoded);
}

}  // namespace
}  // namespace Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Fuzz;
  Choices choose(data, size);
  // The first choice picks the parser, and the same Choices goes on by reference to supply its
  // input.
  choose.Among({ParseExtraData, ParsePacket, ScaleAndEncodeSubtitle, ParseText})(choose);
  return 0;
}
