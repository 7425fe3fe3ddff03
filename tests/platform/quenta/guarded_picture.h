// Pictures and blocks between unmapped pages. The sanitizers cannot see what FFmpeg touches, but the processor can.
#pragma once

#include <array>
#include <functional>
#include <list>
#include <ostream>
#include <string>
#include <vector>

#include "quenta/video_frame_base.h"

namespace Quenta {

struct Releaser {
  void operator()(auto* object) const { object->Release(); }
};

// Which end of a block touches its guard page.
enum class Guard { Behind, InFront };

class GuardedBlock {
 public:
  GuardedBlock(size_t size, Guard guard);
  GuardedBlock(const GuardedBlock&) = delete;
  ~GuardedBlock();

  uint8_t* data() const { return data_; }

 private:
  uint8_t* mapping_;
  size_t mappingSize_;
  uint8_t* data_;
};

using Rgb = std::array<int, 3>;
// The colour at a place in a picture; both coordinates run from 0 at the top left to 1.
using Scene = std::function<Rgb(double x, double y)>;

struct PictureType {
  PixelFormat format;
  uint32_t width;
  uint32_t height;
  bool topDown = true;
};
std::ostream& operator<<(std::ostream& out, const PictureType& type);

// Each plane is exactly as long as it says: the last row has no padding, whatever the pitch.
class GuardedPicture final : public CVideoFrameBase {
 public:
  GuardedPicture(const PictureType& type, const Scene& scene, Guard guard = Guard::Behind, uint32_t rowPadding = 0);

  IRawVideoFrame* KAVRIN_CALL Clone() override { return nullptr; }
  void KAVRIN_CALL SetUserData(const uint8_t*, uint32_t) override {}
  using CVideoFrameBase::Planes;

 private:
  std::list<GuardedBlock> blocks_;
};

std::vector<PixelFormat> AllPixelFormats();

// The first sample that is further from the scene than `tolerance` and its format's precision allow, or "" when there
// is none. Where the scene changes within `blur`, a fraction of the picture, anything goes.
std::string FirstDifference(IRawVideoFrame& picture, const Scene& scene, int tolerance, double blur = 0);

}  // namespace Quenta
