#include "varnebased/res_keeper.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "varnebased/exception.h"
#include "varnebased/sysutils/strings.h"

namespace VarneBased {
namespace {

uint8_t* Allocated(void* block, SourceLocation where = SourceLocation::current()) {
  if (!block) Raise(errNoMemory, kNoMemory, where);
  return static_cast<uint8_t*>(block);
}

// Asked for 0 bytes, the heap may answer null or free the block.
size_t AtLeastOne(uint32_t size) { return std::max<size_t>(size, 1); }

}  // namespace

void CResKeeper::Alloc(uint32_t size) {
  Reset();
  Realloc(size);
}

void CResKeeper::Realloc(uint32_t size) {
  uint8_t* old = Detach();
  size_ = 0;
  void* block = std::realloc(old, AtLeastOne(size));
  if (!block) std::free(old);
  Reset(Allocated(block));
  size_ = size;
}

void CAlignedBuffer::SetAlignment(uint32_t alignment) { alignment_ = std::bit_floor(alignment); }

void CAlignedBuffer::Alloc(uint32_t size) {
  block_.reset();
  size_ = 0;
  const std::align_val_t alignment{std::max<size_t>(alignment_, alignof(std::max_align_t))};
  block_ = {Allocated(operator new(size, alignment, std::nothrow)), Free{alignment}};
  size_ = size;
}

void CAlignedBuffer::ZeroFill() {
  if (block_) std::memset(block_.get(), 0, size_);
}

int compare_no_case(const char* a, const char* b) { return lower_case(a).compare(lower_case(b)); }

int compare_no_case_n(const char* a, const char* b, size_t count) {
  const auto start = [count](const char* text) {
    size_t length = 0;
    while (length < count && text[length]) ++length;
    return lower_case({text, length});
  };
  return start(a).compare(start(b));
}

}  // namespace VarneBased
