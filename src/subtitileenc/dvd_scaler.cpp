/*
 * Fits the events of one DVD subtitle stream to a new frame size. RewriteDvdSubtitleHeaderSize has
 * to run first, because it records the source size from which ScaleDvdSubtitle derives its
 * factors; until then events pass through untouched. A scaled event is a copy whose pictures lie
 * in planes_, so the scaler must outlive its use.
 */
#include "subtitileenc/dvd_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "subtitileenc/bitmap_scaling.h"
#include "varnebased/exception.h"
#include "varnebased/sysutils/modules.h"
#include "varnebased/sysutils/paths.h"
#include "varnebased/sysutils/strings.h"
#include "varnebased/varne_base_streams.h"

namespace Quenta {
namespace {

using namespace std::string_view_literals;
using KavrinLib::AVSubtitle;
using KavrinLib::AVSubtitleRect;

// False for every line that does not begin with "size:", comments included.
bool ParseSizeLine(const std::string& line, int& width, int& height) {
  // Nine digits cannot overflow.
  return std::sscanf(line.c_str(), "size: %9dx%9d", &width, &height) == 2;
}

std::string SizeText(int width, int height) { return std::to_string(width) + 'x' + std::to_string(height); }

// False when the result is beyond a subpicture's 12-bit coordinates.
bool Scale(int& value, double factor) {
  // Truncates towards zero: at a factor of 0.5, 101 becomes 50 and -3 becomes -1.
  const double scaled = std::trunc(value * factor);
  if (std::abs(scaled) > 4096) return false;
  value = static_cast<int>(scaled);
  return true;
}

}  // namespace

std::string LoadDvdSubtitleHeaderTemplate() {
  using namespace VarneBased;
  CFileStream file(include_trailing_backslash(extract_file_path(get_app_file_name())) + "subpicture.bits", fmOpenRead);

  std::string bytes;
  std::array<char, 4096> block;
  // A negative size enters the loop too, so that it raises an error, as does a file that ends
  // early. An empty file gives an empty string.
  for (int64_t left = file.GetSize(); left != 0;) {
    const int32_t count = left > 0 ? file.Read(block.data(), std::min<int64_t>(left, block.size())) : -1;
    if (count <= 0) throw CBaseException(*GetVarneException());
    bytes.append(block.data(), count);
    left -= count;
  }
  return bytes;
}

CDvdSubtitleScaler::CDvdSubtitleScaler(int targetWidth, int targetHeight)
    : targetWidth_(targetWidth), targetHeight_(targetHeight) {}

// One size of zero or less turns scaling off, which also keeps the divisions in ScaleDvdSubtitle
// away from zero.
bool CDvdSubtitleScaler::HasBothSizes() const {
  return std::min({sourceWidth_, sourceHeight_, targetWidth_, targetHeight_}) > 0;
}

std::string CDvdSubtitleScaler::RewriteDvdSubtitleHeaderSize(std::string_view header) {
  sourceWidth_ = sourceHeight_ = 0;
  for (size_t start = 0; start < header.size();) {
    // The sv suffix keeps the NUL in the set of line ends. The empty line inside a CR LF pair
    // simply fails to parse.
    const size_t end = std::min(header.find_first_of("\r\n\0"sv, start), header.size());
    if (ParseSizeLine(std::string(header.substr(start, end - start)), sourceWidth_, sourceHeight_)) break;
    start = end + 1;
  }
  if (!HasBothSizes()) return std::string(header);
  return VarneBased::replace_all(header.substr(0, header.find('\0')), SizeText(sourceWidth_, sourceHeight_),
                                 SizeText(targetWidth_, targetHeight_));
}

const AVSubtitle* CDvdSubtitleScaler::ScaleDvdSubtitle(const AVSubtitle& event) {
  if (!HasBothSizes() || (sourceWidth_ == targetWidth_ && sourceHeight_ == targetHeight_)) return &event;

  // From 720x576 to 1440x720, fx is 2 and fy 1.25, so a corner at 100, 480 moves to 200, 600.
  const double fx = static_cast<double>(targetWidth_) / sourceWidth_;
  const double fy = static_cast<double>(targetHeight_) / sourceHeight_;
  scaledSubtitle_ = event;
  // Sized once, before the loop, because growing it later would move the palettes that earlier
  // rectangles point at.
  planes_.assign(event.rects.size(), {});
  for (size_t i = 0; i < event.rects.size(); ++i) {
    const AVSubtitleRect& source = event.rects[i];
    AVSubtitleRect& rect = scaledSubtitle_.rects[i];
    // The copy must not keep pointers into the caller's event.
    rect.pict = {};
    rect.text = nullptr;
    if (!HasPixels(source)) continue;
    if (!Scale(rect.x, fx) || !Scale(rect.y, fy) || !Scale(rect.w, fx) || !Scale(rect.h, fy)) return nullptr;

    Planes& planes = planes_[i];
    planes.palette = ReadPalette(source, source.w);
    planes.bitmap = ScaleSubtitleBitmap(source, planes.palette, rect.w, rect.h);
    rect.pict.data = {planes.bitmap.data(), reinterpret_cast<const uint8_t*>(planes.palette.entries.data())};
    rect.pict.linesize = {rect.w, sizeof planes.palette.entries};
  }
  return &scaledSubtitle_;
}

}  // namespace Quenta
