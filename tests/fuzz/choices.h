#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace Fuzz {

// The fuzzer's bytes as a run of choices. Most bytes make the ordinary choice, and so does running out of them, so that
// even a random input gets deep into the code before anything odd happens.
class Choices : public FuzzedDataProvider {
 public:
  using FuzzedDataProvider::FuzzedDataProvider;

  bool OneIn(int times) { return ConsumeIntegral<uint8_t>() % times == times - 1; }
  int Between(int least, int most) { return ConsumeIntegralInRange(least, most); }

  template <typename Values>
  auto Among(const Values& values) {
    return std::data(values)[Between(0, static_cast<int>(std::size(values)) - 1)];
  }
  template <typename T>
  T Among(std::initializer_list<T> values) {
    return values.begin()[Between(0, static_cast<int>(values.size()) - 1)];
  }

  // Mostly `usual`. The others are small or absurd: a size that is merely large would only be slow.
  int32_t Number(int32_t usual) {
    if (!OneIn(32)) return usual;
    return ConsumeBool() ? Between(-3, 300) : Among({0, -1, 1, 1025, 65536, 1 << 30, INT32_MAX, INT32_MIN});
  }

  // In a heap block of exactly their size.
  std::vector<uint8_t> Bytes(int most) { return ConsumeBytes<uint8_t>(Between(0, most)); }
};

inline void Expect(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "Broken promise: %s\n", promise);
  std::abort();
}

}  // namespace Fuzz
