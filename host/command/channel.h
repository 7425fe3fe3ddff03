#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace Host {

// Hands items from one thread to another in order, and holds at most `capacity` of them: a full channel makes the
// giving side wait, an empty one the taking side. Ending it lets the taking side have what it holds and then nothing,
// so the end is never mistaken for an item. Closing it ends both waits for good and drops what it holds; that is for
// giving up.
template <typename T>
class Channel {
 public:
  explicit Channel(size_t capacity) : capacity_(capacity) {}

  // False when the channel is closed.
  bool Push(T item) {
    std::unique_lock lock(mutex_);
    roomMade_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    lock.unlock();
    itemAdded_.notify_one();
    return true;
  }

  // After the last Push.
  void End() {
    {
      const std::lock_guard lock(mutex_);
      ended_ = true;
    }
    itemAdded_.notify_all();
  }

  // Nothing once the channel has ended and been emptied, or is closed.
  std::optional<T> Pop() {
    std::unique_lock lock(mutex_);
    itemAdded_.wait(lock, [&] { return closed_ || ended_ || !items_.empty(); });
    if (closed_ || items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    lock.unlock();
    roomMade_.notify_one();
    return item;
  }

  void Close() {
    std::deque<T> dropped;
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(items_);
    }
    itemAdded_.notify_all();
    roomMade_.notify_all();
  }

  // Tells why Pop gave nothing.
  bool IsClosed() {
    const std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable itemAdded_;
  std::condition_variable roomMade_;
  std::deque<T> items_;
  bool ended_ = false;
  bool closed_ = false;
};

}  // namespace Host
