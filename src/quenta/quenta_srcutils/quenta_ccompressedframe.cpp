/*
 * Release deletes only frames made with autoDelete, and timestamps are stored without any check.
 */
#include "quenta_srcutils/quenta_ccompressedframe.h"

namespace Quenta {

void CCompressedFrame::Release() {
  if (autoDelete_) delete this;
}

bool CCompressedFrame::SetTimestamps(int64_t pts, int64_t dts) {
  pts_ = pts;
  dts_ = dts;
  return true;
}

}  // namespace Quenta
