/*
 * Feeds hand-made byte strings to the H.264 stream helpers and checks the layout of the aligned
 * allocator's blocks. Each test stands alone and shares no state with the others.
 */
#include "nvidia/bitstream.h"

#include <gtest/gtest.h>

#include "nvidia/aligned_malloc.h"
#include "varnebased/exception.h"

namespace {

using namespace Quenta;
using Bytes = std::vector<uint8_t>;

TEST(NvidiaBitstream, OnlyAnIdrSliceMakesAKeyFrame) {
  // The low five bits after a start code give the unit's type: 0x65 and 0x25 are both 5, an IDR
  // slice, and 0x41 is 1. The first slice decides, whatever follows it.
  const std::pair<Bytes, bool> cases[] = {
      {{0, 0, 0, 1, 0x65, 9}, true},
      {{0, 0, 0, 1, 0x09, 9, 0, 0, 0, 1, 0x67, 9, 0, 0, 1, 0x68, 9, 0, 0, 1, 0x25}, true},
      {{0, 0, 0, 1, 0x67, 9, 0, 0, 0, 1, 0x68, 9, 0, 0, 0, 1, 0x41, 9}, false},
      {{0, 0, 1, 0x41, 0, 0, 1, 0x65}, false},
      {{0x65, 0, 0, 1}, false},
      {{}, false},
  };
  for (const auto& [units, key] : cases) EXPECT_EQ(IsIdrPicture(units), key) << testing::PrintToString(units);
}

TEST(NvidiaBitstream, ParameterSetsGetStartCodes) {
  EXPECT_EQ(ParameterSetsToAnnexB(Bytes{0, 3, 0x67, 7, 8, 0, 2, 0x68, 9}),
            (Bytes{0, 0, 0, 1, 0x67, 7, 8, 0, 0, 0, 1, 0x68, 9}));
  EXPECT_EQ(ParameterSetsToAnnexB(Bytes{0, 0, 0, 1, 0x68}), (Bytes{0, 0, 0, 1, 0x68}));
  EXPECT_EQ(ParameterSetsToAnnexB({}), Bytes{});

  // A length is two bytes, high byte first. These inputs hold half a length, 256 with one byte
  // left, and a second unit that is one byte short.
  for (const Bytes& damaged : {Bytes{0}, Bytes{1, 0, 0x67}, Bytes{0, 1, 0x67, 0, 2, 0x68}}) {
    EXPECT_THROW(ParameterSetsToAnnexB(damaged), CBaseException);
  }
}

TEST(NvidiaBitstream, FindIdrStartCodeLooksAtTheFirst300Bytes) {
  const auto find = [](size_t offset, const Bytes& unit) {
    Bytes data(offset + unit.size(), 0xFF);
    std::copy(unit.begin(), unit.end(), data.data() + offset);
    return FindIdrStartCode(data.data(), data.size());
  };
  EXPECT_EQ(find(0, {0, 0, 0, 1, 0x68, 0, 0, 0, 1, 0x65}), 1);
  // Offset 299 is the last start that is still seen, and any slice counts.
  EXPECT_EQ(find(299, {0, 0, 0, 1, 0x41}), 1);
  EXPECT_EQ(find(300, {0, 0, 0, 1, 0x65}), 4);
  EXPECT_EQ(find(0, {0, 0, 0, 1, 0x68}), 4);
  EXPECT_EQ(find(7, {0, 0, 0, 1}), 4);
  EXPECT_EQ(FindIdrStartCode(nullptr, 5), 4);
}

TEST(AlignedMalloc16, TheBlockLeadsBackToItsAllocation) {
  for (uint32_t size : {0, 1, 1000}) {
    uint8_t* block = AlignedMalloc16(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0U);
    std::fill_n(block, size, 0xFF);
    // The byte before the block holds its distance from the start of the allocation, which is the
    // pointer that free needs.
    std::free(block - block[-1]);
  }
  EXPECT_EQ(AlignedMalloc16(2'147'483'632), nullptr);
}

}  // namespace
