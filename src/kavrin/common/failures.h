// The exporter's and the encoders' fixed texts, for the failures that both report.
#pragma once

namespace Quenta {

inline constexpr char kUnknownCodec[] = "Unknown codec";
inline constexpr char kBadInputFormat[] = "The input format for the encoder is not supported";
inline constexpr char kCannotOpen[] = "Can't open codec for encoding";
inline constexpr char kEncodingFailed[] = "Error when encoding is in process";

}  // namespace Quenta
