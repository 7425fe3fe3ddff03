#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kavrinlib2/format.h"
#include "varnebased/sysutils/tmp_file.h"

namespace Quenta {

// Where an H.264 encoder leaves the statistics of a first pass. The file goes with the object.
class CStatisticsFile final : public VarneBased::CTmpFile {
 public:
  CStatisticsFile() : CTmpFile(".log") { SetDeleteOnDestroy(true); }
  ~CStatisticsFile() override { KavrinLib::remove_statistics_side_files(GetFileName()); }
};

// One stream of an export, from Open to Close.
struct OutputStream {
  // Adds a stream of this kind to `format`. Raises "Unknown codec" unless `name` is a codec of that kind.
  OutputStream(KavrinLib::AVFormatContext& format, KavrinLib::AVMediaType kind, std::string_view name, bool copy);

  KavrinLib::AVCodecContext& Codec() const { return muxed->codec; }
  bool Is(KavrinLib::AVMediaType kind) const { return Codec().codec_type == kind; }

  KavrinLib::AVStream* muxed = nullptr;
  const KavrinLib::AVCodec* encoder = nullptr;  // a copied stream can do without
  std::string encoderName;
  bool copied;

  // What the first of two passes leaves for the second.
  std::string passStats;
  bool firstPassTookPictures = false;
  std::optional<CStatisticsFile> statisticsFile;
};

}  // namespace Quenta
