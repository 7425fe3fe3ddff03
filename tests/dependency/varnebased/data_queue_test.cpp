/*
 * Runs the byte queue against a plain string that goes through the same random operations,
 * comparing sizes after each step and bytes on each copying read. A second test sends numbers from
 * one thread to another through a queue made with true instead of false.
 */
#include "varnebased/sysutils/data_queue.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

namespace {

using VarneBased::CDataQueue;

TEST(DataQueue, BehavesAsOneRunOfBytesWhereverItsBlocksEnd) {
  // The fixed seed makes a failure repeat at the same step.
  std::mt19937 random(1);
  CDataQueue queue(false);
  std::string model;
  for (int step = 0; step < 5000; ++step) {
    const uint32_t size = random() % 9;
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());

    const size_t there = std::min<size_t>(size, model.size());
    switch (random() % 5) {
      case 0:
        queue.PushBack(bytes.data(), size);
        model += bytes;
        break;
      case 1:
        queue.PushFront(bytes.data(), size);
        model.insert(0, bytes);
        break;
      // The model stays as it is, so the size check below proves that a null push adds nothing.
      case 2: queue.PushBack(nullptr, size); break;
      case 3:
        // Reading into null discards the bytes and still returns how many there were.
        ASSERT_EQ(queue.Read(nullptr, size), there);
        model.erase(0, there);
        break;
      default:
        // A short read must leave the rest of the buffer alone: with 3 bytes queued and 5 asked
        // for, the last 2 keep their random values.
        const std::string expected = model.substr(0, there) + bytes.substr(there);
        ASSERT_EQ(queue.Read(bytes.data(), size), there);
        ASSERT_EQ(bytes, expected);
        model.erase(0, there);
    }
    if (step % 1000 == 999) {
      queue.Clear();
      model.clear();
    }
    ASSERT_EQ(queue.GetSize(), model.size());
  }
}

TEST(DataQueue, CarriesBytesInOrderBetweenThreads) {
  constexpr uint32_t kCount = 20000;
  CDataQueue queue(true);
  const std::jthread producer([&] {
    for (uint32_t number = 0; number < kCount; ++number) queue.PushBack(&number, sizeof number);
  });
  for (uint32_t expected = 0; expected < kCount; ++expected) {
    uint32_t number = 0;
    while (queue.Read(&number, sizeof number) == 0) std::this_thread::yield();
    ASSERT_EQ(number, expected);
  }
}

}  // namespace
