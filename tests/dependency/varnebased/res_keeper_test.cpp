/*
 * Checks that the keepers release what they own exactly once and that buffers keep their promises
 * on size, contents and alignment when they grow, fail or are empty.
 */
#include "varnebased/res_keeper.h"

#include <cstring>

#include "faults.h"

namespace {

using namespace VarneBased;

TEST(HandleKeeper, ReleasesExactlyWhatItStillOwns) {
  struct Counted {
    int releases = 0;
    void Release() { ++releases; }
  } replaced, detached, kept;
  {
    CReleaseKeeper<Counted> keeper(&replaced);
    // Resetting to the pointer already held must not release it, or the keeper would go on holding
    // a released object.
    keeper.Reset(&replaced);
    EXPECT_EQ(replaced.releases, 0);
    keeper.Reset(&detached);
    EXPECT_EQ(keeper.Detach(), &detached);
    EXPECT_EQ(keeper.Detach(), nullptr);
    keeper.Reset(&kept);
  }
  // One release came from Reset to another pointer, none for the detached object, and one from the
  // keeper's destructor.
  EXPECT_EQ(std::tie(replaced.releases, detached.releases, kept.releases), std::tuple(1, 0, 1));
}

// The leak checker sees to it that the old block is freed.
TEST(ResKeeper, KeepsItsContentsWhenItGrowsAndIsEmptyWhenItCannot) {
  CResKeeper keeper;
  keeper.Alloc(4);
  std::memcpy(keeper.Get(), "abc", 4);
  keeper.Realloc(1 << 20);
  EXPECT_STREQ(reinterpret_cast<char*>(keeper.Get()), "abc");
  EXPECT_EQ(keeper.GetSize(), 1u << 20);

  // When growing fails, the keeper gives up its old block too, so its pointer is null and its size
  // 0 afterwards.
  Testing::failNextRealloc = true;
  EXPECT_RAISES(keeper.Realloc(1 << 21), errNoMemory, "No enough memory");
  EXPECT_EQ(keeper.Get(), nullptr);
  EXPECT_EQ(keeper.GetSize(), 0u);

  keeper.Alloc(8);
  EXPECT_NO_THROW(keeper.Realloc(0));
}

TEST(AlignedBuffer, AlignsToThePowerOfTwoBelow) {
  CAlignedBuffer buffer;
  // Filling before the first Alloc must cope with there being no block.
  buffer.ZeroFill();
  // An alignment is rounded down to a power of two: 24 becomes 16 and 5000 becomes 4096. Zero
  // stays zero, so the check below divides by at least 1.
  for (const auto& [asked, given] : {std::pair{0u, 0u}, {1u, 1u}, {24u, 16u}, {5000u, 4096u}}) {
    buffer.SetAlignment(asked);
    EXPECT_EQ(buffer.GetAlignment(), given);
    buffer.Alloc(13);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % std::max(given, 1u), 0u);
    // Non-zero bytes first, so that ZeroFill has something to clear.
    std::memset(buffer.GetData(), 0xFF, 13);
    buffer.ZeroFill();
    EXPECT_EQ(std::vector(buffer.Bytes().begin(), buffer.Bytes().end()), std::vector<uint8_t>(13));
  }
}

}  // namespace
