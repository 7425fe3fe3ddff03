#pragma once

#include <memory>

#include "kavrin/stream.h"
#include "kavrinlib2/io.h"

namespace Quenta {

// The codec library's output, over a stream that it borrows.
class CFFStreamIO {
 public:
  // A host's stream is never read.
  CFFStreamIO(VarneBased::IVarneStream& stream, bool hostStream);
  CFFStreamIO(const CFFStreamIO&) = delete;
  CFFStreamIO& operator=(const CFFStreamIO&) = delete;

  KavrinLib::AVIOContext& GetContext() const { return *ioContext_; }

  // Each passes on the stream's own result, so that the library sees a failure or a short write for what it is.
  int Write(const uint8_t* data, int size);
  int Read(uint8_t* data, int size);
  int64_t Seek(int64_t offset, int whence);

 private:
  template <typename Result>
  Result NoteEnd(Result result);

  VarneBased::IVarneStream& stream_;
  std::unique_ptr<KavrinLib::AVIOContext> ioContext_;
};

}  // namespace Quenta
