/*
 * Hands coded pictures from one thread to another in the order of their arrival. The mutex guards
 * both the chunks and the broken flag, and the event wakes a waiting Pop after a change to either.
 * Nothing resets the flag.
 */
#include "nvidia/chunk_queue.h"

#include <new>
#include <utility>

#include "varnebased/exception.h"

namespace Quenta {
namespace {

class CMutexGuard {
 public:
  explicit CMutexGuard(VarneBased::CXMutex& mutex) : mutex_(mutex) { mutex_.Lock(VarneBased::kInfinite); }
  CMutexGuard(const CMutexGuard&) = delete;
  CMutexGuard& operator=(const CMutexGuard&) = delete;
  ~CMutexGuard() { mutex_.Unlock(); }

 private:
  VarneBased::CXMutex& mutex_;
};

}  // namespace

void EncodedChunkQueue::Push(std::span<const uint8_t> bytes) noexcept {
  try {
    const CMutexGuard guard(mutex_);
    chunks_.emplace_back(bytes.begin(), bytes.end());
    changed_.Set();
  } catch (const std::bad_alloc&) {
    // The guard went out of scope before this handler began, so Break can take the mutex again.
    Break();
  }
}

void EncodedChunkQueue::Break() noexcept {
  const CMutexGuard guard(mutex_);
  broken_ = true;
  changed_.Set();
}

std::optional<EncodedChunk> EncodedChunkQueue::Pop(std::chrono::milliseconds patience) {
  // Looks before it waits: two pushes may leave the event set just once, and the second chunk
  // would otherwise wait for a third.
  std::optional<EncodedChunk> chunk = TakeFront();
  // The event may still be set from a chunk that was taken without waiting, hence the loop.
  while (!chunk && changed_.Wait(static_cast<uint32_t>(patience.count()))) chunk = TakeFront();
  return chunk;
}

std::optional<EncodedChunk> EncodedChunkQueue::TakeFront() {
  const CMutexGuard guard(mutex_);
  // Comes before the look at the queue, so chunks still waiting are not given out either.
  if (broken_) Raise(errUnexpected, "cuda encoder lost a coded picture");
  if (chunks_.empty()) return std::nullopt;
  EncodedChunk chunk = std::move(chunks_.front());
  chunks_.pop_front();
  return chunk;
}

}  // namespace Quenta
