#pragma once

#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "common/stream_io.h"
#include "kavrin/exporter.h"
#include "setup/stream_builder.h"

namespace Quenta {

// What an export is set up to write: its container, streams and chapters. It lives from Open to Close.
class COutput {
 public:
  // Borrows `target`. `fileName` is absent for a stream of the host's.
  COutput(IProfile& profile, VarneBased::IVarneStream& target, std::optional<std::string_view> fileName);

  KavrinLib::AVFormatContext& Format() const { return *format_; }
  std::deque<OutputStream>& Streams() { return streams_; }
  const OutputInfo& Info() const { return info_; }
  const std::optional<PictureSize>& SubtitleTarget() const { return subtitleTarget_; }
  bool IsSrt() const;
  // Whether a write or seek of the output has failed.
  bool LostBytes() const;

 private:
  void BuildOutputInfo();

  CFFStreamIO io_;
  std::unique_ptr<KavrinLib::AVFormatContext> format_;
  std::deque<OutputStream> streams_;
  std::optional<PictureSize> subtitleTarget_;
  std::vector<StreamInfo> streamInfos_;
  OutputInfo info_{};
};

}  // namespace Quenta
