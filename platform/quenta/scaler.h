#pragma once

#include <algorithm>
#include <memory>

#include "quenta/picture.h"

struct AVFrame;
struct SwsContext;

namespace Quenta {

// libswscale, kept to the bytes that a view describes.
//
// Left to itself it rounds chroma up, reads and writes whole vectors past a row's end, and in its shortcuts for equal
// sizes skips an odd last column or row. So only pictures of round sizes go to it as they are, which the common ones
// are; any other is worked on in a copy that is rounded up and has margins.
class CScaler {
 public:
  // The rows of a picture that changes size are shared out among this many of libswscale's threads, with the same
  // result as on one.
  explicit CScaler(uint32_t threads) : threads_(std::max(threads, 1U)) {}

  // Neither format is one that needs a detour. A Pal8 target gets indices into GetPalette().
  // The fields of an interlaced picture are scaled apart. False when the sizes are too far apart.
  bool Scale(const PictureView& source, const PictureView& target, bool interlaced);

  static const std::array<uint32_t, kPaletteEntries>& GetPalette();

 private:
  // One side of the job, as libswscale is told of it.
  struct Side {
    PixelFormat format;
    uint32_t width;
    uint32_t height;
    bool operator==(const Side&) const = default;
  };
  enum class Access { InPlaceIfSafe, ThroughCopies };
  struct ContextDeleter {
    void operator()(SwsContext* context) const;
  };

  bool ScaleRows(const PictureView& source, const PictureView& target, Access access);
  bool Prepare(const Side& from, const Side& to);
  bool Run(const PictureView& source, const PictureView& target);

  uint32_t threads_;
  std::unique_ptr<SwsContext, ContextDeleter> context_;
  Side from_{};
  Side to_{};
  CPicture sourceCopy_;
  CPicture targetCopy_;
};

}  // namespace Quenta
