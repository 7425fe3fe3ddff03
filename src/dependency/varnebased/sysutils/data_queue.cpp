#include "varnebased/sysutils/data_queue.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "varnebased/exception.h"

namespace VarneBased {

CDataQueue::CDataQueue(bool threadSafe) : lock_(threadSafe ? create_critical_section() : nullptr) {}

void CDataQueue::PushBack(const void* data, uint32_t size) { Push(End::Back, data, size); }

void CDataQueue::PushFront(const void* data, uint32_t size) { Push(End::Front, data, size); }

void CDataQueue::Push(End end, const void* data, uint32_t size) {
  if (!data || size == 0) return;
  try {
    Block block{std::make_unique_for_overwrite<uint8_t[]>(size), size};
    std::memcpy(block.data.get(), data, size);

    const CCriticalSectionGuard guard(lock_.Get());
    if (size > std::numeric_limits<uint32_t>::max() - total_) throw std::bad_alloc();
    blocks_.insert(end == End::Front ? blocks_.begin() : blocks_.end(), std::move(block));
    total_ += size;
  } catch (const std::bad_alloc&) {
    Raise(errNoMemory, kNoMemory);
  }
}

uint32_t CDataQueue::Read(void* dest, uint32_t count) {
  const CCriticalSectionGuard guard(lock_.Get());
  count = std::min(count, total_);
  for (uint32_t taken = 0; taken < count;) {
    Block& block = blocks_.front();
    const uint32_t part = std::min(count - taken, block.size - block.readOffset);
    if (dest) std::memcpy(static_cast<uint8_t*>(dest) + taken, &block.data[block.readOffset], part);
    taken += part;
    block.readOffset += part;
    if (block.readOffset == block.size) blocks_.pop_front();
  }
  total_ -= count;
  return count;
}

uint32_t CDataQueue::GetSize() const {
  const CCriticalSectionGuard guard(lock_.Get());
  return total_;
}

void CDataQueue::Clear() {
  const CCriticalSectionGuard guard(lock_.Get());
  blocks_.clear();
  total_ = 0;
}

}  // namespace VarneBased
