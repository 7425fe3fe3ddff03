#include "common/stream_io.h"

#include "varnebased/exception.h"

namespace Quenta {
namespace {

int stream_write_packet(void* adapter, const uint8_t* data, int size) {
  return Boundary(-1, [&] { return static_cast<CFFStreamIO*>(adapter)->Write(data, size); });
}

int stream_read_packet(void* adapter, uint8_t* data, int size) {
  return Boundary(-1, [&] { return static_cast<CFFStreamIO*>(adapter)->Read(data, size); });
}

int64_t stream_seek(void* adapter, int64_t offset, int whence) {
  if (whence == KavrinLib::AVSEEK_SIZE) return -1;
  return Boundary(-1, [&] { return static_cast<CFFStreamIO*>(adapter)->Seek(offset, whence); });
}

}  // namespace

CFFStreamIO::CFFStreamIO(VarneBased::IVarneStream& stream, bool hostStream) : stream_(stream) {
  const bool writeOnly = hostStream || stream.IsWriteOnly();
  ioContext_ = KavrinLib::alloc_io_context({
      .opaque = this,
      .read = writeOnly ? nullptr : stream_read_packet,
      .write = stream_write_packet,
      .seek = stream_seek,
  });
  ioContext_->seekable = true;
}

template <typename Result>
Result CFFStreamIO::NoteEnd(Result result) {
  ioContext_->eof_reached = stream_.IsEOF();
  return result;
}

int CFFStreamIO::Write(const uint8_t* data, int size) { return size == 0 ? 0 : NoteEnd(stream_.Write(data, size)); }

int CFFStreamIO::Read(uint8_t* data, int size) { return size == 0 ? 0 : NoteEnd(stream_.Read(data, size)); }

int64_t CFFStreamIO::Seek(int64_t offset, int whence) {
  return NoteEnd(stream_.Seek(offset, static_cast<VarneBased::SeekOrigin>(whence)));
}

}  // namespace Quenta
