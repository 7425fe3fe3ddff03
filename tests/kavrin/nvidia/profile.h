#pragma once

#include <string>

// A profile that asks for the hardware encoder, at the size of a Clip.
inline std::string CudaProfile(const std::string& format, const std::string& frameRate = "25",
                               const std::string& audio = "") {
  return "<Profile format='" + format +
         "'><Video codec='cuda_h264' width='192' height='144' bitrate='900' frameRate='" + frameRate + "'/>" + audio +
         "</Profile>";
}
