#pragma once

#include <optional>

#include "passes/stream_writer.h"
#include "subtitileenc/dvd_scaler.h"

namespace Quenta {

class CSubtitleWriter final : public CEncodingWriter {
 public:
  // `target` is the picture size that DVD subtitles are scaled to, if they are.
  CSubtitleWriter(OutputStream& stream, const PassSettings& pass, const std::optional<PictureSize>& target);

  void WriteSubtitleFrame(IRawSubTitleFrame& event);

 private:
  void SetDvdHeader(const std::optional<PictureSize>& target);
  void Encode(const KavrinLib::AVSubtitle& subtitle, int32_t timeMs, uint32_t shownAfterMs);

  std::optional<CDvdSubtitleScaler> scaler_;
  int64_t latestPts_ = kNoTime;
};

}  // namespace Quenta
