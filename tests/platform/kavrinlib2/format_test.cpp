// What a registered format gets to see of the packets that are handed to the library.
#include "kavrinlib2/format.h"

#include <gmock/gmock.h>

namespace KavrinLib {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

// The recorder's own state. It hangs on the context's priv_data from write_header on, so Format()
// may be used only after SetUp has written the header.
struct Received : PrivateData {
  std::vector<std::pair<int, int64_t>> packets;  // stream and dts
  bool refuses = false;
};

// Notes each packet as it arrives, after the library has sorted and shifted it. A refused packet
// is noted too, since the refusal is only the return value.
constexpr AVOutputFormat kRecorder{
    .name = "recorder",
    .write_header =
        [](AVFormatContext& context) {
          context.priv_data = std::make_unique<Received>();
          return 0;
        },
    .write_packet =
        [](AVFormatContext& context, const AVPacket& packet) {
          auto& received = static_cast<Received&>(*context.priv_data);
          received.packets.emplace_back(packet.stream_index, packet.dts);
          return received.refuses ? -1 : 0;
        },
    .write_trailer = [](AVFormatContext&) { return 0; },
};

// Stream 0 counts milliseconds, and stream 1 tenths of a millisecond.
class Multiplexing : public testing::Test {
 protected:
  // Format, output and both streams have to be in place before write_header, which creates the
  // state that the tests look at.
  void SetUp() override {
    context_.oformat = &kRecorder;
    context_.pb = io_.get();
    for (const int unitsPerSecond : {1000, 10'000}) {
      AVStream& stream = *new_stream(context_, 0);
      stream.codec.codec_type = AVMediaType::Video;
      stream.codec.width = stream.codec.height = 16;
      set_pts_info(stream, {1, unitsPerSecond});
    }
    ASSERT_EQ(write_header(context_), 0);
  }

  // The time counts in the stream's own units, so 40 on stream 0 is the same moment as 400 on
  // stream 1. Size 0 makes a packet without data.
  bool Write(int stream, int64_t time, int size = 1) {
    const AVPacket packet{
        .pts = time, .dts = time, .data = size ? payload_.data() : nullptr, .size = size, .stream_index = stream};
    return interleaved_write_frame(context_, packet) == 0;
  }

  Received& Format() { return static_cast<Received&>(*context_.priv_data); }

  std::vector<uint8_t> payload_ = std::vector<uint8_t>(1 << 20);
  std::unique_ptr<AVIOContext> io_ = alloc_io_context({});
  AVFormatContext context_;
};

TEST_F(Multiplexing, OrdersByTimeAndMovesANegativeStartToZero) {
  // Nothing may go out yet: stream 1 has sent nothing and could still begin earlier.
  for (const int ms : {0, 40, 80}) ASSERT_TRUE(Write(0, ms));
  EXPECT_THAT(Format().packets, IsEmpty());
  for (const int tenths : {-200, 500}) ASSERT_TRUE(Write(1, tenths));
  ASSERT_EQ(flush_packets(context_), 0);
  // Stream 1 starts at -200 tenths, which is -20 ms, so everything moves by 20 ms. Stream 0 gets
  // 20, 60 and 100; stream 1 gets 0 and 700, and those 70 ms belong between 60 and 100.
  EXPECT_THAT(Format().packets, ElementsAre(Pair(1, 0), Pair(0, 20), Pair(0, 60), Pair(1, 700), Pair(0, 100)));
}

TEST_F(Multiplexing, AFillerMovesTimeOnAndIsNotWritten) {
  for (const int ms : {0, 40, 80}) ASSERT_TRUE(Write(0, ms));
  // 500 tenths are 50 ms, which releases the packets at 0 and 40 but not the one at 80.
  ASSERT_TRUE(Write(1, 500, 0));
  EXPECT_THAT(Format().packets, ElementsAre(Pair(0, 0), Pair(0, 40)));
}

TEST_F(Multiplexing, GoesOnWithoutASilentStreamOnceTheQueueIsFull) {
  // With 63 packets of 1 MiB all are still held back. By the 70th the wait for stream 1 is over,
  // and nothing is left in the queue.
  for (int i = 0; i < 63; ++i) ASSERT_TRUE(Write(0, i, 1 << 20));
  EXPECT_THAT(Format().packets, IsEmpty());
  for (int i = 63; i < 70; ++i) ASSERT_TRUE(Write(0, i, 1 << 20));
  EXPECT_EQ(Format().packets.size(), 70U);

  ASSERT_TRUE(Write(1, 0));
  EXPECT_THAT(Format().packets.back(), Pair(1, 0)) << "a late packet is still written";
}

TEST_F(Multiplexing, NudgesJitterAndRefusesABreak) {
  // A time that does not rise becomes the previous one plus 1: the second 1000 turns into 1001 and
  // 990 into 1002. Falling back to 0 is too far and is refused, but the stream can go on at 1040
  // afterwards.
  for (const int ms : {1000, 1000, 990}) ASSERT_TRUE(Write(0, ms));
  EXPECT_FALSE(Write(0, 0));
  ASSERT_TRUE(Write(0, 1040));
  ASSERT_EQ(flush_packets(context_), 0);
  EXPECT_THAT(Format().packets, ElementsAre(Pair(0, 1000), Pair(0, 1001), Pair(0, 1002), Pair(0, 1040)));
}

TEST_F(Multiplexing, APacketThatTheFormatRefusesFailsEverythingAfterIt) {
  Format().refuses = true;
  // This packet is only queued, so the call succeeds. Stream 1's packet then releases it, and the
  // format's refusal comes out of that later call.
  ASSERT_TRUE(Write(0, 0));
  EXPECT_FALSE(Write(1, 0));
  Format().refuses = false;
  // The format would accept packets again, but the failure is remembered, up to and including the
  // trailer.
  EXPECT_FALSE(Write(0, 40));
  EXPECT_LT(write_trailer(context_), 0);
}

}  // namespace
}  // namespace KavrinLib
