#include "quenta_srcutils/quenta_crawsubtitleframe.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "quenta/plane_layout.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

constexpr size_t kBitmap = 0;
constexpr size_t kPalette = 1;

// A block of `size` bytes that begins with the `known` bytes of the source.
std::vector<uint8_t> CopyBlock(const uint8_t* source, uint64_t known, uint64_t size) {
  if (size > INT32_MAX) Raise(errNoMemory, kNoMemory);
  std::vector<uint8_t> block(size);
  std::copy_n(source, std::min(known, size), block.begin());
  return block;
}

// The plane is as long as the layout says: a whole palette, or the four colour indices that a colour count of 4 may
// mean. Only then does the line size tell which, since a palette has no lines.
std::vector<uint8_t> CopyPalette(const SubtitleRect& rect) {
  constexpr uint64_t kPaletteBytes = uint64_t{kPaletteEntries} * 4;
  constexpr int32_t kColourIndices = 4;
  const uint64_t known = rect.colorCount == kColourIndices
                             ? std::clamp<uint64_t>(std::max(rect.size[kPalette], kColourIndices), 0, kPaletteBytes)
                             : kPaletteBytes;
  return CopyBlock(rect.data[kPalette], known, kPaletteBytes);
}

// Empty for a plane that has no bytes.
std::vector<uint8_t> CopyPlane(const SubtitleRect& rect, size_t plane) {
  if (!rect.data[plane]) return {};
  if (plane == kPalette) return CopyPalette(rect);
  if (rect.size[plane] < 0) Raise(errBadParam, kBadParam);

  const int32_t rowBytes = plane == kBitmap ? rect.width : rect.size[plane];
  if (rowBytes <= 0 || rect.height <= 0) return {};
  const uint64_t pitch = std::max(rect.size[plane], rowBytes);
  // The last row need not be padded to the line size.
  return CopyBlock(rect.data[plane], pitch * (rect.height - 1) + rowBytes, pitch * rect.height);
}

}  // namespace

CRawSubTitleFrame::CRawSubTitleFrame(uint32_t format, int32_t rectCount, uint32_t startOffsetMs, uint32_t endOffsetMs,
                                     bool auxFlag)
    : rects_(std::max(rectCount, 0)),
      format_(format),
      startOffsetMs_(startOffsetMs),
      endOffsetMs_(endOffsetMs),
      auxFlag_(auxFlag) {}

SubtitleRect* CRawSubTitleFrame::GetRect(uint32_t index) {
  return index < rects_.size() ? &rects_[index].rect : nullptr;
}

void CRawSubTitleFrame::Release() {
  if (autoDelete_) delete this;
}

IRawSubTitleFrame* CRawSubTitleFrame::Clone() {
  return Boundary(nullptr, [&] {
    auto clone = std::make_unique<CRawSubTitleFrame>(format_, GetRectCount(), startOffsetMs_, endOffsetMs_, auxFlag_);
    for (int32_t i = 0; i < GetRectCount(); ++i) clone->SetRect(i, &rects_[i].rect, true);
    clone->ptsMs_ = ptsMs_;
    clone->durationMs_ = durationMs_;
    clone->auxPair_ = auxPair_;
    clone->autoDelete_ = true;
    return clone.release();
  });
}

void CRawSubTitleFrame::GetAuxPair(uint32_t* first, uint32_t* second) {
  if (first) *first = auxPair_[0];
  if (second) *second = auxPair_[1];
}

void CRawSubTitleFrame::SetRect(int32_t index, const SubtitleRect* rect, bool deep) {
  if (index < 0 || index >= GetRectCount()) return;

  OwnedRect copy{Require(rect)};
  if (rect->text) {
    copy.text.assign(rect->text, rect->text + std::strlen(rect->text) + 1);
    copy.rect.text = copy.text.data();
  }
  if (deep) {
    for (size_t i = 0; i < copy.planes.size(); ++i) {
      copy.planes[i] = CopyPlane(*rect, i);
      if (!copy.planes[i].empty()) copy.rect.data[i] = copy.planes[i].data();
    }
  } else {
    // `rect` may be an edited form of the frame's own, which points at these.
    copy.planes = std::move(rects_[index].planes);
  }
  rects_[index] = std::move(copy);
}

}  // namespace Quenta
