#include "quenta/detours.h"
#include "quenta/picture.h"
#include "quenta/quenta.h"
#include "quenta/scaler.h"

namespace Quenta {
namespace {

class CImageConverter final : public IImageConverter {
 public:
  CImageConverter(PixelFormat format, uint32_t width, uint32_t height, uint32_t threads)
      : format_(format), width_(width), height_(height), scaler_(threads) {}

  IRawVideoFrame* KAVRIN_CALL Convert(IRawVideoFrame* picture) override {
    return NullWithoutMemory([&] { return picture && FillResult(*picture) ? &result_ : nullptr; });
  }

  void KAVRIN_CALL Release() override { delete this; }

 private:
  bool FillResult(IRawVideoFrame& picture) {
    const std::optional<PictureView> source = ViewPicture(picture);
    if (!source) return false;
    const PictureView target = result_.Shape(format_, width_, height_, picture.IsTopDown());
    result_.ShowLike(picture);

    if (source->format == format_ && source->width == width_ && source->height == height_) {
      CopyPlanes(*source, target);
      result_.SetPalette(source->palette);
      return true;
    }
    if (format_ == PixelFormat::Pal8) result_.SetPalette(CScaler::GetPalette().data());
    const PictureView drawn = targetDetour_.Begin(target);
    if (!scaler_.Scale(sourceDetour_.Unpack(*source), drawn, picture.IsInterlaced())) return false;
    CTargetDetour::Finish(drawn, target);
    return true;
  }

  PixelFormat format_;
  uint32_t width_;
  uint32_t height_;
  CScaler scaler_;
  CSourceDetour sourceDetour_;
  CTargetDetour targetDetour_;
  CPicture result_;
};

}  // namespace

IImageConverter* CreateImageConverterEx(PixelFormat format, int32_t width, int32_t height, uint32_t threads) {
  if (!IsPictureType(format, width, height)) return nullptr;
  return new (std::nothrow) CImageConverter(format, width, height, threads);
}

}  // namespace Quenta
