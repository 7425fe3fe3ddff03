// The codec library's streams and chapters as the Matroska writer wants them described.
#pragma once

#include <cstdint>
#include <vector>

#include "kavrin/matroska_muxer.h"
#include "kavrinlib2/format.h"

namespace Quenta {

// The record points into the stream and into `codecPrivate`, which is filled here. Raises errBadParam for a stream that
// is neither video, audio nor subtitles.
MkvTrackInfo DescribeTrack(const KavrinLib::AVStream& stream, std::vector<uint8_t>& codecPrivate);

// The record points into the chapter.
MkvChapterInfo DescribeChapter(const KavrinLib::AVChapter& chapter);

}  // namespace Quenta
