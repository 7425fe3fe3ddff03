#pragma once

#include <optional>

#include "passes/packet_writer.h"
#include "setup/output.h"
#include "varnebased/res_keeper.h"

namespace Quenta {

// The container, from its header to its trailer. Write paths on any thread hand their packets over here, under its
// lock. An operation that loses a packet raises errIO.
class CPacketSink {
 public:
  // Writes the header, so the encoders must be open.
  explicit CPacketSink(COutput& output);

  // Straight to the codec library.
  void Write(const KavrinLib::AVPacket& packet);
  // Through the packet writer, where the export has one.
  void WriteOrdered(const KavrinLib::AVPacket& packet);

  // Raises once the output has failed, so that a host learns of it even from a call that would have no packet to write.
  void RequireSound() const;

  // Neither may overlap with a write.
  void Flush();
  void Finish();

 private:
  KavrinLib::AVFormatContext& format_;
  VarneBased::CCriticalSectionKeeper lock_{VarneBased::create_critical_section()};
  std::optional<CFFPacketWriter> packetWriter_;
};

}  // namespace Quenta
