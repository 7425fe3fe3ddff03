#include "quenta/picture.h"
#include "quenta/quenta.h"

namespace Quenta {
namespace {

class CCropPan final : public IRawVideoFrameCropPan {
 public:
  void KAVRIN_CALL Release() override { delete this; }
  void KAVRIN_CALL SetHorizontalPadding(uint32_t columns) override { extraColumns_ = columns; }
  void KAVRIN_CALL SetVerticalPadding(uint32_t rows) override { extraRows_ = rows; }
  void KAVRIN_CALL SetMode(CropPanMode mode) override { mode_ = mode; }

  IRawVideoFrame* KAVRIN_CALL Process(IRawVideoFrame* picture) override {
    return NullWithoutMemory([&] { return picture ? Copy(*picture) : nullptr; });
  }

 private:
  IRawVideoFrame* Copy(IRawVideoFrame& picture) {
    const std::optional<PictureView> source = ViewPicture(picture);
    if (!source) return nullptr;
    const uint64_t width = uint64_t{source->width} + extraColumns_;
    const uint64_t height = uint64_t{source->height} + extraRows_;
    if (!IsPictureType(source->format, width, height)) return nullptr;

    const bool topDown = picture.IsTopDown() != (mode_ == CropPanMode::Flip);
    CopyPlanes(*source, result_.Shape(source->format, width, height, topDown));
    result_.SetPalette(source->palette);
    result_.ShowLike(picture);
    return &result_;
  }

  CropPanMode mode_ = CropPanMode::Keep;
  uint32_t extraColumns_ = 0;
  uint32_t extraRows_ = 0;
  CPicture result_;
};

}  // namespace

IRawVideoFrameCropPan* CreateRawVideoFrameCropPan() { return new (std::nothrow) CCropPan; }

}  // namespace Quenta
