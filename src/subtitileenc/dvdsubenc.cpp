#include "subtitileenc/dvdsubenc.h"

#include <algorithm>

#include "subtitileenc/bitmap.h"

namespace Quenta {
namespace {

using KavrinLib::AVSubtitle;
using KavrinLib::AVSubtitleRect;

constexpr size_t kMaxAreas = 20;
constexpr size_t kMaxUnitSize = 0xFFFF;
constexpr int kMaxCoordinate = 0xFFF;

enum Command : uint8_t {
  kStartDisplay = 0x01,
  kStopDisplay = 0x02,
  kSetColours = 0x03,
  kSetContrast = 0x04,
  kSetArea = 0x05,
  kSetFieldOffsets = 0x06,
  kEndOfCommands = 0xFF,
};

// The four pixel values of a subpicture, and what each palette index becomes.
enum PixelValue : uint8_t { kTransparent = 0, kLight = 1, kMiddle = 2, kDark = 3 };
using ColourMap = std::array<PixelValue, 256>;

// A nibble for each pixel value, from 3 down to 0. The colours are those of the palette in "subpicture.bits".
constexpr uint16_t kColours = 0x0320;
constexpr uint16_t kContrasts = 0xFFF0;

struct Area {
  const AVSubtitleRect* rect = nullptr;
  std::array<size_t, 2> fieldOffsets{};
};

// Counts on past the end of its buffer without writing there, so that one test at the end is enough.
class CUnitWriter {
 public:
  explicit CUnitWriter(std::span<uint8_t> buffer) : buffer_(buffer) {}

  size_t Offset() const { return nibbles_ / 2; }

  // The low `count` nibbles of the value, the highest first.
  void PutNibbles(size_t value, int count) {
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4, ++nibbles_) {
      if (Offset() >= buffer_.size()) continue;
      const auto nibble = static_cast<uint8_t>(value >> shift & 0xF);
      buffer_[Offset()] = nibbles_ % 2 == 0 ? nibble << 4 : buffer_[Offset()] | nibble;
    }
  }

  void PutCommand(Command command) { PutNibbles(command, 2); }
  void PutBE16(size_t value) { PutNibbles(value, 4); }
  void CompleteByte() { nibbles_ += nibbles_ % 2; }

 private:
  std::span<uint8_t> buffer_;
  size_t nibbles_ = 0;
};

// Calls `visit(index, palette entry)` for every pixel.
template <typename Visit>
void ForEachPixel(std::span<const Area> areas, Visit visit) {
  for (const Area& area : areas) {
    const SubtitlePalette palette = ReadPalette(*area.rect, area.rect->w);
    for (const uint8_t index : PackedPixels(*area.rect)) visit(index, palette.entries[index]);
  }
}

ColourMap ReduceColours(std::span<const Area> areas) {
  constexpr int kLeastVisibleAlpha = 80;
  constexpr int kDimBelow = 180;

  int brightest = -1;
  ForEachPixel(areas, [&](uint8_t, uint32_t entry) {
    if (AlphaOf(entry) >= kLeastVisibleAlpha) brightest = std::max(brightest, LumaOf(entry));
  });

  // Dim text still has to stand out from its outline, so the thresholds follow it down.
  const bool dim = brightest < kDimBelow;
  const int lightAbove = dim ? std::max(brightest - 10, 0) : 190;
  const int middleAbove = dim ? std::max(lightAbove / 2, lightAbove - 50) : 140;
  const auto classify = [&](uint32_t entry) {
    if (AlphaOf(entry) < kLeastVisibleAlpha) return kTransparent;
    if (LumaOf(entry) > lightAbove) return kLight;
    return LumaOf(entry) > middleAbove ? kMiddle : kDark;
  };

  ColourMap map{};
  ForEachPixel(areas, [&](uint8_t index, uint32_t entry) { map[index] = classify(entry); });
  return map;
}

void EncodeRow(CUnitWriter& unit, std::span<const uint8_t> row, const ColourMap& map) {
  while (!row.empty()) {
    const uint8_t index = row.front();
    size_t run = std::find_if(row.begin(), row.end(), [&](uint8_t other) { return other != index; }) - row.begin();
    if (run >= 64 && run == row.size()) {
      unit.PutNibbles(map[index], 4);  // a length of 0 fills the rest of the row
    } else {
      run = std::min<size_t>(run, 255);
      unit.PutNibbles(run << 2 | map[index], 1 + (run >= 4) + (run >= 16) + (run >= 64));
    }
    row = row.subspan(run);
  }
  unit.CompleteByte();
}

// Field 0 holds the even rows, so it gets the extra one when the height is odd.
void EncodeDvdRle(CUnitWriter& unit, const AVSubtitleRect& rect, int field, const ColourMap& map) {
  const size_t width = rect.w;
  for (int y = field; y < rect.h; y += 2) EncodeRow(unit, PackedPixels(rect).subspan(y * width, width), map);
}

// In units of 1024 ticks of the 90 kHz clock. A time beyond the field's twelve minutes becomes the latest there is.
size_t Delay(uint32_t ms) { return std::min<uint64_t>(uint64_t{ms} * 90 >> 10, 0xFFFF); }

void PutControlSequences(CUnitWriter& unit, const AVSubtitle& subtitle, std::span<const Area> areas) {
  const size_t stopOffset = unit.Offset() + 12 + 12 * areas.size();

  unit.PutBE16(Delay(subtitle.start_display_time));
  unit.PutBE16(stopOffset);
  unit.PutCommand(kSetColours);
  unit.PutBE16(kColours);
  unit.PutCommand(kSetContrast);
  unit.PutBE16(kContrasts);
  for (const Area& area : areas) {
    const AVSubtitleRect& rect = *area.rect;
    unit.PutCommand(kSetArea);
    for (const int edge : {rect.x, rect.x + rect.w - 1, rect.y, rect.y + rect.h - 1}) unit.PutNibbles(edge, 3);
    unit.PutCommand(kSetFieldOffsets);
    for (const size_t offset : area.fieldOffsets) unit.PutBE16(offset);
  }
  unit.PutCommand(kStartDisplay);
  unit.PutCommand(kEndOfCommands);

  unit.PutBE16(Delay(subtitle.end_display_time));
  unit.PutBE16(stopOffset);  // the last sequence points at itself
  unit.PutCommand(kStopDisplay);
  unit.PutCommand(kEndOfCommands);
}

bool IsAddressable(const Area& area) {
  const AVSubtitleRect& rect = *area.rect;
  return rect.x >= 0 && rect.y >= 0 && rect.w - 1 <= kMaxCoordinate - rect.x && rect.h - 1 <= kMaxCoordinate - rect.y;
}

int dvdsub_ex_encode_frame(KavrinLib::AVCodecContext&, std::span<uint8_t> output, const AVSubtitle& subtitle) {
  return EncodeDvdSubtitle(output, subtitle);
}

}  // namespace

int EncodeDvdSubtitle(std::span<uint8_t> output, const AVSubtitle& subtitle) {
  if (subtitle.rects.empty()) return -1;

  // The format has no way to spell an empty area.
  std::array<Area, kMaxAreas> storage;
  size_t count = 0;
  for (const AVSubtitleRect& rect : subtitle.rects) {
    if (HasPixels(rect) && count < kMaxAreas) storage[count++].rect = &rect;
  }
  const std::span<Area> areas(storage.data(), count);
  if (!std::all_of(areas.begin(), areas.end(), IsAddressable)) return -1;
  const ColourMap map = ReduceColours(areas);

  CUnitWriter unit(output);
  unit.PutNibbles(0, 8);  // the header, which is known last
  for (Area& area : areas) {
    if (unit.Offset() + PackedPixels(*area.rect).size() / 2 + 17 * count + 21 > output.size()) return -1;
    for (const int field : {0, 1}) {
      area.fieldOffsets[field] = unit.Offset();
      EncodeDvdRle(unit, *area.rect, field, map);
    }
  }
  const size_t controlOffset = unit.Offset();
  PutControlSequences(unit, subtitle, areas);
  if (unit.Offset() > std::min(output.size(), kMaxUnitSize)) return -1;

  CUnitWriter header(output);
  header.PutBE16(unit.Offset());
  header.PutBE16(controlOffset);
  return static_cast<int>(unit.Offset());
}

constinit const KavrinLib::AVCodec kDvdSubtitleCodec{
    .name = "dvdsub_ex",
    .type = KavrinLib::AVMediaType::Subtitle,
    .id = KavrinLib::CodecID::DvdSubtitle,
    .encode_subtitle = dvdsub_ex_encode_frame,
    .pix_fmts = kSubtitlePixelFormats,
    .long_name = "DVD Subtitle encoder",
};

}  // namespace Quenta
