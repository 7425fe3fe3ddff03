#include "subtitileenc/srtenc.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "subtitileenc/bitmap.h"
#include "subtitileenc/ocr_engine.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

using KavrinLib::AVCodecContext;
using KavrinLib::AVSubtitle;
using KavrinLib::AVSubtitleRect;

struct OcrEncoderContext : KavrinLib::PrivateData {
  std::unique_ptr<COcrEngine> engine;
  std::string language;
  bool started = false;  // making the engine has been tried
};

OcrEncoderContext& StateOf(AVCodecContext& context) {
  return static_cast<OcrEncoderContext&>(Require(context.priv_data.get()));
}

// Without an engine the export goes on with empty cues, and the error record says why.
void OcrCreateEngine(OcrEncoderContext& state) {
  Boundary([&] {
    state.engine = COcrEngine::Create(state.language);
    if (!state.engine) Raise(errUnsupportedLanguage, "not support language: " + state.language);
  });
}

// A rectangle of four colours has four bytes of colour indices in place of a palette.
SubtitlePalette ReadColourIndices(const AVSubtitleRect& rect) {
  SubtitlePalette palette;
  for (uint32_t& entry : palette.entries) entry = rect.pict.data[1][palette.count++ & 3] & 0x0F;
  return palette;
}

std::vector<uint32_t> MakePicture(const AVSubtitleRect& rect) {
  const size_t stride = std::max(rect.pict.linesize[0], rect.w);
  const SubtitlePalette palette = rect.nb_colors == 4 ? ReadColourIndices(rect) : ReadPalette(rect, stride);

  std::vector<uint32_t> picture;
  picture.reserve(static_cast<size_t>(rect.w) * rect.h);
  for (int y = 0; y < rect.h; ++y) {
    const std::span row(rect.pict.data[0] + y * stride, rect.w);
    for (const uint8_t index : row) picture.push_back(palette.entries[index]);
  }
  return picture;
}

// Broadcasts and Blu-ray discs often give each line a rectangle of its own, so all are read, from the top down.
int OcrRecognizeSubtitle(std::span<uint8_t> output, const AVSubtitle& subtitle, COcrEngine& engine) {
  std::vector<AVSubtitleRect> rects;
  std::copy_if(subtitle.rects.begin(), subtitle.rects.end(), std::back_inserter(rects), HasPixels);
  std::stable_sort(rects.begin(), rects.end(), [](const auto& a, const auto& b) { return a.y < b.y; });

  std::string text;
  for (const AVSubtitleRect& rect : rects) text += engine.Read(MakePicture(rect), rect.w, rect.h);

  const size_t size = std::min(text.size(), output.size());
  std::copy_n(text.begin(), size, output.begin());
  return static_cast<int>(size);
}

int text_encode_init(AVCodecContext& context) {
  return Boundary(-1, [&] {
    context.priv_data = std::make_unique<OcrEncoderContext>();
    return 0;
  });
}

int text_encode_frame(AVCodecContext& context, std::span<uint8_t> output, const AVSubtitle& subtitle) {
  return Boundary(-1, [&] {
    OcrEncoderContext& state = StateOf(context);
    // Not in init: the language arrives with the container's header, which comes later.
    if (!std::exchange(state.started, true)) OcrCreateEngine(state);
    return state.engine ? OcrRecognizeSubtitle(output, subtitle, *state.engine) : 0;
  });
}

int text_encode_close(AVCodecContext& context) {
  return Boundary(-1, [&] {
    StateOf(context).engine.reset();
    return 0;
  });
}

}  // namespace

void SetOcrLanguage(AVCodecContext& context, std::string_view languageCode) {
  if (context.codec == &kTextCodec) StateOf(context).language = languageCode;
}

constinit const KavrinLib::AVCodec kTextCodec{
    .name = "text",
    .type = KavrinLib::AVMediaType::Subtitle,
    .id = KavrinLib::CodecID::Text,
    .init = text_encode_init,
    .encode_subtitle = text_encode_frame,
    .close = text_encode_close,
    .pix_fmts = kSubtitlePixelFormats,
    .long_name = "Text read from bitmap subtitles",
};

}  // namespace Quenta
