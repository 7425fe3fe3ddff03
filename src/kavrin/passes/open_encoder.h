#pragma once

#include "setup/output_stream.h"

namespace Quenta {

enum class PassKind { Only, First, Second };

// A stream's encoder, open for one pass.
class COpenEncoder {
 public:
  // Raises when the stream has no encoder, or when that refuses its settings.
  COpenEncoder(OutputStream& stream, PassKind pass, uint32_t threadCount);
  COpenEncoder(const COpenEncoder&) = delete;
  COpenEncoder& operator=(const COpenEncoder&) = delete;
  ~COpenEncoder();

  // After each call of the encoder.
  void GatherStatistics();

 private:
  OutputStream& stream_;
};

bool CodecLacksThreading(KavrinLib::CodecID codec);

}  // namespace Quenta
