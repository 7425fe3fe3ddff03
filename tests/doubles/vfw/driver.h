// The DriverProc of a fake compressor. Each fake defines MakeCompressor and overrides what it has.
#pragma once

#include <algorithm>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "vfw/vfw.h"

namespace Doubles {

struct Packet {
  void Append(std::span<const uint8_t> more) { std::ranges::copy(more, std::back_inserter(bytes)); }

  std::vector<uint8_t> bytes;
  bool key = false;
  uint32_t claimedExtra = 0;  // counted in its size, but never written
};

template <typename Record>
std::span<uint8_t> BytesOf(Record& record) {
  return {reinterpret_cast<uint8_t*>(&record), sizeof(record)};
}

// An exception from any of these becomes an error answer.
struct Compressor {
  virtual ~Compressor() = default;

  virtual bool Accepts(const Vfw::BITMAPINFOHEADER& input) = 0;
  // Returns the bytes that go behind the output header.
  virtual std::vector<uint8_t> Begin(const Vfw::BITMAPINFOHEADER& /*input*/) { return {}; }
  virtual Packet Compress(const Vfw::ICCOMPRESS& request) = 0;

  std::string_view code;
  std::u16string_view name;
  bool compresses = true;
  bool hasAbout = false;
  bool hasConfigure = false;
  std::span<uint8_t> state;  // none: the state messages are unknown
  Vfw::ICCOMPRESSFRAMES announced{};
};

std::unique_ptr<Compressor> MakeCompressor();

// A row of the picture to compress, counted from the top. Like a real compressor, it goes by the header alone.
std::span<const uint8_t> BitmapRow(const Vfw::ICCOMPRESS& request, int y);

}  // namespace Doubles
