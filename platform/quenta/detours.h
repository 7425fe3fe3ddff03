// Formats that libswscale cannot be given, and the like formats that they pass through instead.
#pragma once

#include "quenta/picture.h"

namespace Quenta {

// Uyyvyy411, which libswscale does not read, becomes Yuv411P. One-bit pictures, whose white it takes for brighter than
// video's white, become Gray8.
class CSourceDetour {
 public:
  // A picture of any other format comes back as it is.
  PictureView Unpack(const PictureView& source);

 private:
  CPicture whole_;
  CPicture unpacked_;
};

// Uyyvyy411, which libswscale does not write, is made from Yuv411P.
class CTargetDetour {
 public:
  // The picture to draw in. For any other format that is the target itself.
  PictureView Begin(const PictureView& target);
  static void Finish(const PictureView& drawn, const PictureView& target);

 private:
  CPicture unpacked_;
};

}  // namespace Quenta
