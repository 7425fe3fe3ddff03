// The header of a DVD subtitle stream, and the rescaling of its events when the video changes size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavrinlib2/codec.h"
#include "subtitileenc/bitmap.h"

namespace Quenta {

// The bytes of "subpicture.bits" beside the executable. Raises the file's error when it cannot be read.
std::string LoadDvdSubtitleHeaderTemplate();

// Moves the events of one stream from the frame size that its header names to the target size.
class CDvdSubtitleScaler {
 public:
  CDvdSubtitleScaler(int targetWidth, int targetHeight);

  // Takes the source size from the header's "size:" line, and gives the header back with the target size in its place.
  // Without such a line, or without a target size, the header stays as it is and so do the events.
  std::string RewriteDvdSubtitleHeaderSize(std::string_view header);

  // The event itself when there is nothing to do, or else a copy that lives until the next call.
  // Null when a rectangle would be larger, or lie further out, than a subpicture can.
  const KavrinLib::AVSubtitle* ScaleDvdSubtitle(const KavrinLib::AVSubtitle& event);

 private:
  struct Planes {
    std::vector<uint8_t> bitmap;
    SubtitlePalette palette;
  };

  bool HasBothSizes() const;

  int targetWidth_;
  int targetHeight_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  KavrinLib::AVSubtitle scaledSubtitle_;
  std::vector<Planes> planes_;  // what the rectangles of scaledSubtitle_ point at
};

}  // namespace Quenta
