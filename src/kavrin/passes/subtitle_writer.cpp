#include "passes/subtitle_writer.h"

#include <algorithm>

#include "varnebased/exception.h"

namespace Quenta {
namespace {

using namespace KavrinLib;

// The DVD encoder asks for half a byte per pixel before it starts, however little it then needs.
constexpr uint32_t kDvdOutputSize = 4096 * 4096 / 2 + 65'536;

AVSubtitleRect BorrowRect(const SubtitleRect& source) {
  const auto isSide = [](int32_t length) { return length >= 0 && length <= kMaxPictureSide; };
  if (!isSide(source.width) || !isSide(source.height)) Raise(errBadParam, kBadParam);
  if (source.width > 0 && source.height > 0) {
    Require(source.data[0]);
    Require(source.data[1]);
  }

  AVSubtitleRect rect{
      .x = source.x, .y = source.y, .w = source.width, .h = source.height, .nb_colors = source.colorCount};
  std::ranges::copy(source.data, rect.pict.data.begin());
  std::ranges::copy(source.size, rect.pict.linesize.begin());
  rect.text = source.text;
  return rect;
}

// Both ends of an event are milliseconds from the start of the file. One without a time would be weeks before it, and
// one whose end the time cannot hold would come back before its start.
void RequirePlaceable(IRawSubTitleFrame& event) {
  const int64_t start = event.GetPts();
  if (start == kNoTimeMs || start + event.GetDuration() > INT32_MAX) Raise(errBadParam, "Bad subtitle time");
}

AVSubtitle BorrowEvent(IRawSubTitleFrame& event) {
  AVSubtitle subtitle{.end_display_time = event.GetDuration()};
  const int32_t count = event.GetRectCount();
  for (int32_t i = 0; i < count; ++i) subtitle.rects.push_back(BorrowRect(Require(event.GetRect(i))));
  return subtitle;
}

}  // namespace

CSubtitleWriter::CSubtitleWriter(OutputStream& stream, const PassSettings& pass,
                                 const std::optional<PictureSize>& target)
    : CEncodingWriter(stream, pass) {
  const bool dvd = Codec().codec_id == CodecID::DvdSubtitle;
  if (dvd) SetDvdHeader(target);
  output_.Alloc(dvd ? kDvdOutputSize : kSmallOutputSize);
}

void CSubtitleWriter::SetDvdHeader(const std::optional<PictureSize>& target) {
  std::string header = LoadDvdSubtitleHeaderTemplate();
  if (target) header = scaler_.emplace(target->width, target->height).RewriteDvdSubtitleHeaderSize(header);
  Codec().extradata.assign(header.begin(), header.end());
}

void CSubtitleWriter::WriteSubtitleFrame(IRawSubTitleFrame& event) {
  RequirePlaceable(event);
  const AVSubtitle borrowed = BorrowEvent(event);
  const AVSubtitle* subtitle = scaler_ ? scaler_->ScaleDvdSubtitle(borrowed) : &borrowed;
  if (!subtitle) Raise(errUnexpected, "Scale DVD Subtitle error.");

  Encode(*subtitle, event.GetPts(), 0);
  // A DVB subtitle stays until a second packet clears the screen.
  if (Codec().codec_id == CodecID::DvbSubtitle) Encode(*subtitle, event.GetPts(), subtitle->end_display_time);
}

void CSubtitleWriter::Encode(const AVSubtitle& subtitle, int32_t timeMs, uint32_t shownAfterMs) {
  const int size = Account(encode_subtitle(Codec(), output_.Bytes(), subtitle));
  statistics_.SetElapsedMs(timeMs);
  if (!Writes()) return;

  AVPacket packet = MakePacket(output_.Get(), size, true);
  packet.dts = ToStreamTime(timeMs, kMilliseconds);
  packet.pts = ToStreamTime(int64_t{timeMs} + shownAfterMs, kMilliseconds);
  // Readers tell DVB packets apart by their times: an event at the instant that the last is cleared would be lost.
  if (Codec().codec_id == CodecID::DvbSubtitle && packet.pts == latestPts_) ++packet.pts;
  latestPts_ = packet.pts;
  packet.convergence_duration = subtitle.end_display_time;
  pass_.sink->WriteOrdered(packet);
}

}  // namespace Quenta
