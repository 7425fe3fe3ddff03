#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "varnebased/res_keeper.h"

namespace VarneBased {

// A first-in first-out queue of bytes. Each byte is copied once on its way in and once on its way out.
class CDataQueue {
 public:
  explicit CDataQueue(bool threadSafe);

  // Null or 0 bytes add nothing. Raises errNoMemory, and changes nothing, when the queue cannot hold that much.
  void PushBack(const void* data, uint32_t size);
  // The same, ahead of everything that is queued.
  void PushFront(const void* data, uint32_t size);

  // Takes up to `count` bytes and returns how many there were. A null `dest` discards them.
  uint32_t Read(void* dest, uint32_t count);

  uint32_t GetSize() const;
  void Clear();

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
    uint32_t readOffset = 0;
  };
  enum class End { Front, Back };

  void Push(End end, const void* data, uint32_t size);

  std::deque<Block> blocks_;
  uint32_t total_ = 0;
  CCriticalSectionKeeper lock_;
};

}  // namespace VarneBased
