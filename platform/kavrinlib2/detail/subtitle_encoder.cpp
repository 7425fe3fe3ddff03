// FFmpeg's bitmap subtitle encoders.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kavrinlib2/detail/encoder.h"

namespace KavrinLib {
namespace {

using Palette = std::array<uint32_t, AVPALETTE_COUNT>;

// BT.601 in limited range, which is what the encoders convert back from.
uint32_t ToArgb(uint32_t entry) {
  const double y = (static_cast<int>(entry >> 16 & 0xFF) - 16) * 255.0 / 219;
  const double cb = (static_cast<int>(entry >> 8 & 0xFF) - 128) * 255.0 / 224;
  const double cr = (static_cast<int>(entry & 0xFF) - 128) * 255.0 / 224;
  const auto channel = [](double value) { return static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L)); };
  return (entry & 0xFF000000) | channel(y + 1.402 * cr) << 16 | channel(y - 0.344136 * cb - 0.714136 * cr) << 8 |
         channel(y + 1.772 * cb);
}

// One rectangle as FFmpeg takes it.
struct Rectangle {
  explicit Rectangle(const AVSubtitleRect& source) {
    rect.x = source.x;
    rect.y = source.y;
    rect.w = source.w;
    rect.h = source.h;
    rect.type = SUBTITLE_BITMAP;
    rect.nb_colors = std::clamp(source.nb_colors, 0, AVPALETTE_COUNT);
    rect.data[0] = const_cast<uint8_t*>(source.pict.data[0]);
    rect.linesize[0] = std::max(source.pict.linesize[0], source.w);
    rect.data[1] = reinterpret_cast<uint8_t*>(palette.data());

    std::memcpy(palette.data(), source.pict.data[1], rect.nb_colors * sizeof(uint32_t));
    std::ranges::transform(palette, palette.begin(), ToArgb);
  }
  Rectangle(const Rectangle&) = delete;

  // The DVB encoder codes rows in pairs and would drop an odd last one, so that gets a transparent partner.
  void MakeHeightEven() {
    if (rect.h % 2 == 0) return;
    const auto clearest = static_cast<int>(std::min_element(palette.begin(), palette.end()) - palette.begin());
    rect.nb_colors = std::max(rect.nb_colors, clearest + 1);
    const size_t stride = rect.linesize[0];
    padded.assign(static_cast<size_t>(rect.w) * (rect.h + 1), clearest);
    for (size_t y = 0; y < static_cast<size_t>(rect.h); ++y) {
      std::copy_n(rect.data[0] + y * stride, rect.w, &padded[y * rect.w]);
    }
    rect.data[0] = padded.data();
    rect.linesize[0] = rect.w;
    ++rect.h;
  }

  ::AVSubtitleRect rect{};
  Palette palette{};
  std::vector<uint8_t> padded;
};

class SubtitleEncoder final : public Encoder {
 public:
  explicit SubtitleEncoder(ff::Owned<ff::CodecContext> opened) : encoder_(std::move(opened)) {}

  int EncodeSubtitle(std::span<uint8_t> output, const AVSubtitle& subtitle) override {
    std::deque<Rectangle> rectangles;
    std::vector<::AVSubtitleRect*> pointers;
    for (const AVSubtitleRect& rect : subtitle.rects) {
      if (!clearsNext_ && rect.w > 0 && rect.h > 0) pointers.push_back(&rectangles.emplace_back(rect).rect);
    }
    if (encoder_->codec_id == AV_CODEC_ID_DVB_SUBTITLE) {
      for (Rectangle& rectangle : rectangles) rectangle.MakeHeightEven();
    } else if (pointers.empty()) {
      return -1;  // the XSUB encoder would read a first rectangle all the same
    }

    ::AVSubtitle event{};
    event.start_display_time = subtitle.start_display_time;
    event.end_display_time = subtitle.end_display_time;
    event.num_rects = pointers.size();
    event.rects = pointers.data();
    const int size = avcodec_encode_subtitle(encoder_.get(), output.data(), static_cast<int>(output.size()), &event);

    // Both formats have 16-bit lengths, which the encoders let wrap.
    if (size > UINT16_MAX) return -1;

    // A DVB page has no end time of its own: an empty page ends it.
    clearsNext_ = encoder_->codec_id == AV_CODEC_ID_DVB_SUBTITLE && !clearsNext_ && size >= 0;
    return size;
  }

  const ff::CodecContext* Native() const override { return encoder_.get(); }

 private:
  ff::Owned<ff::CodecContext> encoder_;
  bool clearsNext_ = false;
};

}  // namespace

std::unique_ptr<Encoder> MakeSubtitleEncoder(ff::Owned<ff::CodecContext> opened) {
  return std::make_unique<SubtitleEncoder>(std::move(opened));
}

}  // namespace KavrinLib
