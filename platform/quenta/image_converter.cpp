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

  bool ConvertInto(IRawVideoFrame& picture, std::span<uint8_t* const> planes, std::span<const int> pitches) {
    const std::optional<PictureView> source = ViewPicture(picture);
    const PlaneLayout layout = LayOutPlanes(format_, width_, height_);
    if (!source || format_ == PixelFormat::Pal8 || planes.size() < layout.count || pitches.size() < layout.count) {
      return false;
    }
    PictureView target{.format = format_, .width = width_, .height = height_, .planeCount = layout.count};
    for (uint32_t i = 0; i < layout.count; ++i) {
      target.planes[i] = {planes[i], pitches[i], layout.planes[i].rowBytes, layout.planes[i].rows};
    }
    return NullWithoutMemory([&] { return Draw(*source, target, picture.IsInterlaced()) ? this : nullptr; }) != nullptr;
  }

 private:
  bool IsSameShape(const PictureView& picture) const {
    return picture.format == format_ && picture.width == width_ && picture.height == height_;
  }

  bool FillResult(IRawVideoFrame& picture) {
    const std::optional<PictureView> source = ViewPicture(picture);
    if (!source) return false;
    const PictureView target = result_.Shape(format_, width_, height_, picture.IsTopDown());
    result_.ShowLike(picture);
    if (IsSameShape(*source)) {
      result_.SetPalette(source->palette);
    } else if (format_ == PixelFormat::Pal8) {
      result_.SetPalette(CScaler::GetPalette().data());
    }
    return Draw(*source, target, picture.IsInterlaced());
  }

  bool Draw(const PictureView& source, const PictureView& target, bool interlaced) {
    if (IsSameShape(source)) {
      CopyPlanes(source, target);
      return true;
    }
    const PictureView drawn = targetDetour_.Begin(target);
    if (!scaler_.Scale(sourceDetour_.Unpack(source), drawn, interlaced)) return false;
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

bool QuentaConvertInto(IImageConverter& converter, IRawVideoFrame& picture, std::span<uint8_t* const> planes,
                       std::span<const int> pitches) {
  // Every converter is one of these.
  return static_cast<CImageConverter&>(converter).ConvertInto(picture, planes, pitches);
}

IImageConverter* CreateImageConverterEx(PixelFormat format, int32_t width, int32_t height, uint32_t threads) {
  if (!IsPictureType(format, width, height)) return nullptr;
  return new (std::nothrow) CImageConverter(format, width, height, threads);
}

}  // namespace Quenta
