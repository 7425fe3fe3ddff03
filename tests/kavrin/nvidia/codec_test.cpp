// "cuda_h264" through the codec library, for what an export cannot show.
#include "common/fflibrary.h"
#include "fake_nvidia.h"
#include "nvidia/cudaencoder.h"
#include "nvidia/hardware_encoder.h"

namespace {

using namespace KavrinLib;
using namespace Quenta;
using namespace Testing;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

class CudaCodec : public FakeNvidia {
 protected:
  // Whatever encoder an earlier test has left makes way for one that is then used up.
  void SetUp() override {
    const auto context = Context();
    // No test body here asks for this rate, so an unused encoder that one of them left cannot
    // match and has to go.
    context->bit_rate = 1'234'567;
    ASSERT_EQ(Open(*context), 0);
    ASSERT_EQ(EncodeAll(*context, 1), 1);
    close_codec(*context);
    // Reading the log also deletes it, so the calls made here do not show up in what a test
    // expects.
    TakeCalls();
  }

  static std::unique_ptr<AVCodecContext> Context() {
    auto context = alloc_codec_context();
    context->codec_type = AVMediaType::Video;
    context->codec_id = CodecID::H264;
    context->pix_fmt = PixelFormat::Yuv420P;
    context->width = kWidth;
    context->height = kHeight;
    context->sample_aspect_ratio = {4, 3};
    context->time_base = {1001, 30000};
    context->bit_rate = 300'000;
    context->flags = CODEC_FLAG_GLOBAL_HEADER;
    return context;
  }

  static int Open(AVCodecContext& context) {
    // Registers the codec at the first opening and keeps the library until the process ends.
    static const CFFLibrary library(RegisterCudaCodec);
    return open_codec(context, Require(find_encoder_by_name("cuda_h264")));
  }

  // The number of packets after draining, or -1 at the first failure.
  int EncodeAll(AVCodecContext& context, int pictures) {
    int packets = 0;
    for (int call = 0;; ++call) {
      // A null picture drains the codec. With two pictures, calls 0 and 1 pass one and every call
      // from 2 on passes null.
      const int size = encode_video(context, output_, call < pictures ? &picture_ : nullptr);
      if (size < 0) return -1;
      if (size > 0) ++packets;
      // While pictures still go in, an empty result only means that no packet is ready yet. It
      // marks the end only once draining has begun.
      if (size == 0 && call >= pictures) return packets;
    }
  }

  Bytes output_ = Bytes(50'000);
  // One buffer serves as all three planes. The luma plane needs all 80 x 48 bytes and a chroma
  // plane 48 x 24 of them. The strides are wider than the 64 and 32 visible bytes, so a copy that
  // ignored them would go wrong.
  Bytes grey_ = Bytes(80 * kHeight, 128);
  AVFrame picture_{.data = {grey_.data(), grey_.data(), grey_.data()}, .linesize = {80, 32, 48}};
};

TEST_F(CudaCodec, MakesTheseCallsInThisOrder) {
  const auto context = Context();
  ASSERT_EQ(Open(*context), 0);
  EXPECT_THAT(std::span(context->extradata).first(5), ElementsAre(0, 0, 0, 1, 0x67));
  EXPECT_EQ(EncodeAll(*context, 2), 2);
  close_codec(*context);

  // The time base of 1001/30000 arrives turned round, as a frame rate. The last picture is sent
  // while draining, and only its line ends in 1. An encoder that has coded pictures is destroyed
  // by the time the codec is closed, not kept.
  EXPECT_THAT(TakeCalls(), ElementsAre("cuInit: 0", "NVCreateEncoder", "NVSetCodec: 4", "get 39", "set 38: 16",
                                       "set 1: 64 48", "set 2: 256 144 0", "set 7: 2", "set 8: 300000",
                                       "set 13: 30000 1001", "set 5: 12", "NVRegisterCB", "NVCreateHWEncoder",
                                       "NVGetSPSPPS: 2000", "NVEncodeFrame: 64 48 80 4 3 1 0 1 0",
                                       "NVEncodeFrame: 64 48 80 4 3 1 0 1 1", "NVDestroyEncoder"));
}

TEST_F(CudaCodec, AFreshEncoderServesTheNextStreamOfTheSameSettings) {
  struct Case {
    const char* name;
    void (*change)(AVCodecContext&);
    bool reused;
  };
  const Case cases[] = {
      {"same", [](AVCodecContext&) {}, true},
      {"same rate, other terms",
       [](AVCodecContext& c) {
         // 2002/60000 reduces to 1001/30000, so terms have to be compared as a ratio and not one
         // by one.
         c.time_base = {2002, 60000};
       },
       true},
      {"frame rate",
       [](AVCodecContext& c) {
         c.time_base = {1, 50};
       },
       false},
      {"size", [](AVCodecContext& c) { c.height = 96; }, false},
      {"aspect",
       [](AVCodecContext& c) {
         c.sample_aspect_ratio = {1, 1};
       },
       false},
      {"bit rate", [](AVCodecContext& c) { c.bit_rate = 400'000; }, false},
  };
  for (const Case& row : cases) {
    const auto context = Context();
    // Whatever the row before has left is taken over or replaced here, so each row starts with an
    // unused encoder of the basic settings.
    ASSERT_EQ(Open(*context), 0);
    close_codec(*context);
    TakeCalls();

    row.change(*context);
    ASSERT_EQ(Open(*context), 0);
    close_codec(*context);
    const std::vector<std::string> calls = TakeCalls("NV");
    // A kept encoder only has to hand out its parameter sets again, while one that does not match
    // is destroyed before anything else happens.
    EXPECT_EQ(calls.front(), row.reused ? "NVGetSPSPPS: 2000" : "NVDestroyEncoder") << row.name;
  }
}

TEST_F(CudaCodec, AFailedOpeningLeavesNothingInTheWay) {
  const std::pair<const char*, const char*> cases[] = {
      {"cuInit", "cuInit failed"}, {"NVCreateEncoder", "status = 6"},    {"NVSetCodec", "status = 9"},
      {"set 13", "status = 7"},    {"NVCreateHWEncoder", "status = 10"}, {"NVGetSPSPPS", "status = 13"},
  };
  // One context serves all rows and the successful opening at the end, so anything that a failure
  // left behind in it would show.
  const auto context = Context();
  for (const auto& [call, message] : cases) {
    SetQuirk(call);
    EXPECT_REFUSED(Open(*context) == 0, errUnexpected, HasSubstr(message));
    EXPECT_THAT(context->extradata, IsEmpty());
  }

  SetQuirk("set 38");  // not worth failing for
  // A new rate rules out reuse, so this opening has to make an encoder with the quirk in force.
  context->bit_rate = 400'000;
  ASSERT_EQ(Open(*context), 0);
  EXPECT_EQ(EncodeAll(*context, 3), 3);
}

TEST_F(CudaCodec, NoPictureIsLostUnreported) {
  struct Case {
    const char* quirk;
    int32_t code;
    const char* message;
  };
  const Case cases[] = {
      {"refuse 2", errUnexpected, "status = 11"},
      {"refuse 5", errUnexpected, "status = 11"},  // the last, which is sent while draining
      {"inflate 1", errUnexpected, "lost a coded picture"},
      {"pad 5", errBufferTooSmall, "Dest buffer is not enough"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.quirk);
    // The quirk must be set before Open makes the encoder. SetUp and the earlier rows leave only
    // used ones, so Open does make a new one for each row.
    SetQuirk(row.quirk);
    const auto context = Context();
    ASSERT_EQ(Open(*context), 0);
    // Pictures are numbered from 0, so the six here are 0 to 5.
    EXPECT_REFUSED(EncodeAll(*context, 6) >= 0, row.code, HasSubstr(row.message));
    close_codec(*context);
  }
}

TEST_F(CudaCodec, RefusesAPictureThatItCannotCopy) {
  const auto encode = [&](std::array<int, 4> linesize) {
    const auto context = Context();
    picture_.linesize = linesize;
    return Open(*context) == 0 && EncodeAll(*context, 1) == 1;
  };
  // The planes hold only 3,840 bytes, so the refusal has to come before any byte is copied.
  EXPECT_REFUSED(encode({500'002, 32, 32}), errBufferTooSmall);  // x 48 x 3/2 is just over 36,000,000
  // This stride times 72 is far beyond 32 bits, so a size worked out in an int would wrap and
  // could pass the limit.
  EXPECT_REFUSED(encode({INT32_MAX, 32, 32}), errBufferTooSmall);
  // A chroma row is 64 / 2 = 32 bytes, so a stride of 31 in the third plane alone is enough to
  // refuse.
  EXPECT_REFUSED(encode({64, 32, 31}), errBadParam);
  // The strides are now valid, which leaves the missing plane as the only reason to refuse.
  picture_.data[1] = nullptr;
  EXPECT_REFUSED(encode({64, 32, 32}), errBadPointer);
}

TEST_F(CudaCodec, GivesUpOnAnEncoderThatStaysSilent) {
  SetQuirk("swallow 0");
  // The encoder is used without the codec around it, so that the test can choose a wait of 20 ms.
  CHardwareEncoder encoder(MakeCudaConfig(*Context()));
  Bytes picture(kWidth * kHeight * 3 / 2);
  encoder.Submit({.width = kWidth, .height = kHeight, .pitch = kWidth, .lastFrame = 1, .picture = picture.data()});
  EXPECT_REFUSED(Boundary(false, [&] { return (encoder.Await(std::chrono::milliseconds(20)), true); }), errUnexpected,
                 "cuda encoder did not deliver 1 picture(s)");
}

TEST_F(CudaCodec, TheProbeTriesTheHardware) {
  // This failing probe has to come before any successful one in the process, because a success is
  // remembered.
  SetQuirk("NVCreateHWEncoder");
  EXPECT_REFUSED(ProbeCudaEncoder(), errUnexpected, "cuda encoder init error");
  EXPECT_THAT(TakeCalls(), testing::IsSupersetOf({"set 1: 1920 1080", "set 8: 6000000", "NVDestroyEncoder"}));

  SetQuirk("");
  // The failure before was not remembered, so the hardware is tried again. The next probe answers
  // from memory and makes no call at all.
  EXPECT_TRUE(ProbeCudaEncoder());
  EXPECT_THAT(TakeCalls(), Contains("NVCreateHWEncoder"));
  EXPECT_TRUE(ProbeCudaEncoder());
  EXPECT_THAT(TakeCalls(), IsEmpty());
}

}  // namespace
