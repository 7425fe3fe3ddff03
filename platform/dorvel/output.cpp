/*
 * Passes libebml's writes on to the caller's callbacks and keeps count of the position itself, so
 * the callbacks need not report one. BeginElement leaves an 8-byte size field that EndElement
 * returns to, and elements may be nested as long as the inner one ends first.
 */
#include "output.h"

#include <ebml/EbmlElement.h>

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>

namespace Dorvel {

using namespace libebml;

namespace {

constexpr int kMaxIdLength = 4;
constexpr int kMaxSizeLength = 8;
// All 56 value bits set, which EBML reads as an unknown size.
constexpr uint64_t kUnknownSize = (uint64_t{1} << (7 * kMaxSizeLength)) - 1;

}  // namespace

size_t COutput::write(const void* data, size_t size) {
  for (std::span rest(static_cast<const uint8_t*>(data), size); !rest.empty();) {
    // The callback takes a 32-bit size, so larger data goes out in several calls.
    const size_t piece = std::min<size_t>(rest.size(), INT32_MAX);
    io_.write(io_.opaque, rest.data(), static_cast<int32_t>(piece));
    rest = rest.subspan(piece);
  }
  position_ += size;
  return size;
}

void COutput::setFilePointer(int64 offset, seek_mode mode) {
  if (mode == seek_end) throw std::logic_error("the end of the output is not known");
  MoveTo(mode == seek_current ? position_ + offset : offset);
}

void COutput::MoveTo(uint64_t position) {
  // Going from 1000 to 400 asks for a move of -600. The count changes only once the seek has
  // succeeded.
  if (io_.seek(io_.opaque, static_cast<int64_t>(position - position_), SEEK_CUR) < 0) {
    throw std::runtime_error("the output does not seek");
  }
  position_ = position;
}

void COutput::WriteElementHead(const EbmlId& id, uint64_t size, int minSizeLength) {
  std::array<binary, kMaxIdLength + kMaxSizeLength> head;
  id.Fill(head.data());
  const int sizeLength = CodedValueLength(size, CodedSizeLength(size, minSizeLength), &head[id.GetLength()]);
  write(head.data(), id.GetLength() + sizeLength);
}

uint64_t COutput::BeginElement(const EbmlId& id) {
  WriteElementHead(id, kUnknownSize, kMaxSizeLength);
  return position_;
}

void COutput::EndElement(uint64_t contentStart) {
  const uint64_t end = position_;
  std::array<binary, kMaxSizeLength> size;
  CodedValueLength(end - contentStart, kMaxSizeLength, size.data());
  // The size field is the 8 bytes before the content: for content from 1000 to 1500, the value 500
  // is written at 992.
  MoveTo(contentStart - size.size());
  write(size.data(), size.size());
  MoveTo(end);
}

}  // namespace Dorvel
