#pragma once

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "support/export.h"

namespace Testing {

inline constexpr char kBadInput[] = "The input format for the encoder is not supported";
inline constexpr char kEncodingFailed[] = "Error when encoding is in process";

// A profile of one video stream with the clip's size and rate. `video` and `ext` are XML attributes.
inline std::string VideoProfile(std::string_view format, std::string_view video, const Clip& clip,
                                std::string_view ext = "") {
  std::ostringstream xml;
  xml << "<Profile format='" << format << "'><Video " << video << " width='" << clip.width << "' height='"
      << clip.height << "' frameRate='" << clip.frameRate << "'/><Ext " << ext << "/></Profile>";
  return xml.str();
}

// The export stops with this error, at whichever call.
inline void ExpectExportRefused(const std::string& profile, const Clip& clip, int32_t code,
                                const testing::Matcher<std::string>& message) {
  SCOPED_TRACE(profile);
  MemoryStream output;
  Exporter exporter(profile);
  EXPECT_REFUSED(exporter.Encode(&output, clip), code, message);
}

// The encoder, opened for pictures like this one, with its default parameters as `adjust` changes them.
template <typename Adjust = void (*)(Quenta::VideoEncoderParam&)>
Host::Owned<Quenta::IVideoEncoderEx> OpenEncoder(
    const char* name, Picture type, Adjust adjust = [](Quenta::VideoEncoderParam&) {}) {
  auto encoder = Kavrin().CreateVideoEncoder(name);
  if (!encoder) throw std::runtime_error(LastError().message);
  Quenta::VideoEncoderParam param = *encoder->GetParam();
  adjust(param);
  if (!encoder->SetInputType(type.Get()) || !encoder->SetParam(&param) || !encoder->Open()) {
    throw std::runtime_error(LastError().message);
  }
  return encoder;
}

template <typename Record>
Record ReadRecord(std::span<const uint8_t> bytes) {
  if (bytes.size() < sizeof(Record)) throw std::length_error("too few bytes for the record");
  Record record;
  std::memcpy(&record, bytes.data(), sizeof(record));
  return record;
}

inline std::span<const uint8_t> BytesOf(Quenta::ICompressedFrame& packet) {
  return {packet.GetData(), packet.GetSize()};
}

// The places of the key packets among a stream's packets.
inline std::vector<int> KeyPackets(const Stream& stream) {
  std::vector<int> keys;
  for (int i = 0; i < std::ssize(stream.packets); ++i) {
    if (stream.packets[i].keyFrame) keys.push_back(i);
  }
  return keys;
}

inline std::vector<int64_t> PacketTimesMs(const Stream& stream) {
  std::vector<int64_t> times;
  for (const StoredPacket& packet : stream.packets) times.push_back(packet.dts / Quenta::kTicksPerMs);
  return times;
}

}  // namespace Testing
