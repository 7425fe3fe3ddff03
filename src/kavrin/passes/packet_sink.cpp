/*
 * Carries packets from the write paths into the container, writing the header on construction and
 * the trailer in Finish. Both write methods take the same lock, while flushing and finishing take
 * none.
 */
#include "passes/packet_sink.h"

#include <algorithm>

#include "varnebased/exception.h"

namespace Quenta {

using namespace KavrinLib;
using VarneBased::CCriticalSectionGuard;

CPacketSink::CPacketSink(COutput& output) : format_(output.Format()) {
  const auto needsNoEncoderPacing = [](const OutputStream& s) { return s.copied || s.Is(AVMediaType::Subtitle); };
  const bool interleaves = !(format_.oformat->flags & AVFMT_AS_GIVEN);
  // A single encoded video or audio stream is enough to go without the packet writer.
  if (interleaves && std::ranges::all_of(output.Streams(), needsNoEncoderPacing)) packetWriter_.emplace(format_);
  if (write_header(format_) < 0) Raise(errUnexpected, "Can't write the header");
}

void CPacketSink::Write(const AVPacket& packet) {
  const CCriticalSectionGuard guard(lock_.Get());
  if (interleaved_write_frame(format_, packet) < 0) RaiseOutputError();
}

void CPacketSink::WriteOrdered(const AVPacket& packet) {
  // Write takes the lock itself, so this path leaves before the guard.
  if (!packetWriter_) return Write(packet);
  const CCriticalSectionGuard guard(lock_.Get());
  packetWriter_->WritePacket(packet);
}

void CPacketSink::RequireSound() const {
  if (io_failed(*format_.pb)) RaiseOutputError();
}

void CPacketSink::Flush() {
  // Packets still queued here must reach the library before it is told to flush.
  if (packetWriter_) packetWriter_->Drain();
  if (flush_packets(format_) < 0) RaiseOutputError();
  RequireSound();
}

void CPacketSink::Finish() {
  // The trailer is written whatever happens to the last packets: it is what makes the earlier ones playable.
  const bool flushed = Boundary(false, [&] {
    Flush();
    return true;
  });
  // The trailer call stands first, so that a failed flush cannot short-circuit it.
  if (write_trailer(format_) < 0 || !flushed) RaiseOutputError();
}

}  // namespace Quenta
