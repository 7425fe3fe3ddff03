/*
 * Drives the encoder binding and the CUDA helper against a fake driver, and checks the order of
 * chunks in the queue between threads. SetQuirk makes one named driver call fail, and TakeCalls
 * hands over the calls recorded since it was last used. The tests then compare status codes, the
 * last error, printed text and those calls. An encoder needs Initialize and then CreateEncoder
 * before its parameters can be set.
 */
#include <thread>

#include "fake_nvidia.h"
#include "nvidia/cuda_encoder.h"
#include "nvidia/cudahelper.h"

namespace {

using namespace Quenta;
using namespace Testing;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

class NvidiaBinding : public FakeNvidia {
 protected:
  // Drops the calls made during setup, so a test sees just its own. A failed ASSERT here leaves
  // this helper, not the test that called it.
  void CreateEncoder() {
    ASSERT_EQ(api_.Initialize(), NvStatus::Ok);
    ASSERT_EQ(api_.CreateEncoder(), NvStatus::Ok);
    TakeCalls();
  }

  NvEncoderApi api_;
};

TEST_F(NvidiaBinding, CallsNothingThatIsNotLoaded) {
  // Each call needs an earlier step and answers with its own status when that is missing, without
  // reaching the driver.
  EXPECT_EQ(api_.LoadEntryPoints(), NvStatus{16});
  EXPECT_EQ(api_.SetAllParams(nullptr), 17U);
  EXPECT_EQ(api_.DestroyEncoder(), NvStatus{18});

  ASSERT_EQ(api_.Initialize(), NvStatus::Ok);
  api_.Uninitialize();
  EXPECT_EQ(api_.CreateEncoder(), NvStatus{5});
  EXPECT_EQ(api_.EncodeFrame(nullptr, 0, nullptr), NvStatus{5});
  // After Uninitialize the binding must stop by itself; the one recorded call comes from
  // Initialize.
  EXPECT_THAT(TakeCalls(), ElementsAre("cuInit: 0"));
}

TEST_F(NvidiaBinding, AnEncoderIsDestroyedOnceEvenIfThatFails) {
  CreateEncoder();
  SetQuirk("NVSetDefaultParam");
  EXPECT_EQ(api_.SetDefaultParam(), NvStatus{7});
  SetQuirk("NVDestroyEncoder");
  // The handle is given up although the driver reports failure, so the second attempt gets 18, the
  // status for having no encoder.
  EXPECT_EQ(api_.DestroyEncoder(), NvStatus{12});
  EXPECT_EQ(api_.DestroyEncoder(), NvStatus{18});
}

TEST_F(NvidiaBinding, AFailedOffloadLevelIsRecorded) {
  CreateEncoder();
  SetQuirk("set 38");
  EXPECT_REFUSED(api_.SetMaxOffloadLevel(), errUnexpected,
                 "set gpu offlead level failed, level = 16, return value = 7");

  // Setting 38 now works, so the failure moves on to reading 39. The printed 80004005 and
  // -2147467259 are the same 32 bits, shown as hex and as a signed number.
  SetQuirk("get 39");
  testing::internal::CaptureStdout();
  EXPECT_REFUSED(api_.SetMaxOffloadLevel(), errUnexpected, "get gpu offload level failed, return value is -2147467259");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  NVGetParamValue FAIL!: hr = 80004005\n");
}

TEST_F(NvidiaBinding, SetAllParamsTellsWhichWereTaken) {
  CreateEncoder();
  SetQuirk("set 3");
  const CudaEncoderConfig config{
      .size = {64, 48}, .aspect = {4, 3, 0}, .averageBitRate = 500, .peakBitRate = 900, .frameRate = {25, 1}};
  const uint64_t mask = api_.SetAllParams(&config);
  // Bit n stands for parameter n. Bits 1 to 19 are set except bit 3, which the quirk refused, and
  // parameters 34, 35, 21 and 36 add no bit. One refusal does not stop the later calls.
  EXPECT_EQ(mask, 0xFFFF6U);
  EXPECT_THAT(TakeCalls(),
              ElementsAre("set 1: 64 48", "set 2: 4 3 0", "set 3: 0", "set 4: 1", "set 5: 12", "set 6: 1", "set 7: 2",
                          "set 8: 500", "set 9: 900", "set 10: 25", "set 11: 28", "set 12: 31", "set 13: 25 1",
                          "set 14: 0", "set 15: 13133", "set 16: 0", "set 17: 0", "set 18: 0", "set 19: 0", "set 34: 1",
                          "set 35: 0", "set 21: 64 48", "set 36: 0"));

  testing::internal::CaptureStderr();
  // Bit 20 has no name, so it is reported as unknown when set. Unnamed bits that are clear must
  // not be listed as failures.
  ShowSetParamsResult(mask | 1 << 20);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              AllOf(HasSubstr("ShowSetParamsResult"),
                    HasSubstr("set param NVVE_ASPECT_RADIO success\nset param NVVE_FIELD_ENC_MODE failed\n"),
                    HasSubstr("set param UNKOWN_ATTR success\nset param NVVE_DISABLE_CABAC failed\n"),
                    Not(HasSubstr("UNKOWN_ATTR failed"))));
}

TEST_F(NvidiaBinding, ChoosesTheFirstOfTheFastestGpus) {
  CreateEncoder();
  testing::internal::CaptureStdout();
  // Speed is clock times cores: device 1 has 1350500 * 336 = 453768000, more than the 360000000 of
  // device 0, despite its lower clock.
  EXPECT_EQ(api_.ChooseGpu(), 1);
  EXPECT_EQ(api_.GetGpuScore(0, false), 1'500'000 * 30 * 8);
  // Three GPUs exist, so index 3 cannot be queried and scores 0.
  EXPECT_EQ(api_.GetGpuScore(3, false), 0);
  EXPECT_EQ(MapSMtoCores(2, 0), 32);
  EXPECT_EQ(MapSMtoCores(3, 0), -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              AllOf(HasSubstr("[ Detected 3 GPU(s) capable of CUDA Accelerated Video Encoding ]"),
                    HasSubstr("  GPU Device 1 (SM 2.1) : Fast\n"
                              "  Total Memory          = 1024 MBytes\n"
                              "  GPU Clock             = 1350.50 MHz\n"
                              "  MultiProcessors/Cores = 7 MPs (336 Cores)\n"
                              "  GPU Encoding Offload:\n"
                              "    GPU: Full GPU Offload of Encoding\n"),
                    HasSubstr("NVVE_GET_GPU_ATTRIBUTES error!"), HasSubstr("MapSMtoCores undefined SMversion 3.0!\n")));
}

TEST(EncodedChunkQueue, KeepsTheOrderAcrossThreads) {
  constexpr int kCount = 5000;
  // Length and content both depend on the number, so a lost or swapped chunk shows: number 300
  // gives 7 bytes of 300 - 256 = 44.
  const auto chunk = [](int number) { return EncodedChunk(1 + number % 7, static_cast<uint8_t>(number)); };
  EncodedChunkQueue queue;
  // Declared after the queue, so the thread is joined before the queue goes away, even when an
  // ASSERT leaves early.
  const std::jthread encoder([&] {
    for (int i = 0; i < kCount; ++i) queue.Push(chunk(i));
  });
  // The long wait keeps a slow machine from failing the test; an empty queue is normal while the
  // other thread catches up.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(queue.Pop(std::chrono::minutes(1)), chunk(i));
  EXPECT_EQ(queue.Pop(), std::nullopt);
}

class CudaHelper : public FakeNvidia {
 protected:
  const VarneBased::CReleaseKeeper<ICudaHelper> helper_{CreateCudaHelper()};
};

TEST_F(CudaHelper, KnowsTheSuitableCards) {
  for (const char* name : {"GeForce 9", "A Quadro", "NVS 3", "Tesla C"}) {
    setenv(NvidiaDouble::kDeviceVariable, name, 1);
    EXPECT_EQ(helper_->CheckDevice(), 0U) << name;
  }
  // The %s must come through unchanged, which shows that the card's name is not used as a format
  // string.
  setenv(NvidiaDouble::kDeviceVariable, "Ion %s", 1);
  EXPECT_EQ(helper_->CheckDevice(), 23U);
  EXPECT_THAT(LastError(),
              IsError(errUnexpected, "cuda helper found display card is not GeForce or Quadro, name = Ion %s"));
}

TEST_F(CudaHelper, NamesTheStepThatFails) {
  // Follows the order of the steps in CheckDevice; each new quirk replaces the last, so the
  // earlier steps work again.
  for (const auto& [call, message] : {std::pair{"cuInit", "cuda helper can not init cu"},
                                      {"cuDeviceGet", "cuda helper can not get dev"},
                                      {"cuDeviceGetName", "cuda helper can not get dev name"}}) {
    SetQuirk(call);
    EXPECT_EQ(helper_->CheckDevice(), 23U);
    EXPECT_THAT(LastError(), IsError(errUnexpected, message));
  }
}

TEST_F(CudaHelper, FindsTheLibrariesWithoutCallingThem) {
  EXPECT_EQ(helper_->CheckEncoderLibrary(), 0U);
  EXPECT_EQ(helper_->CheckDecoderLibrary(), 0U);
  EXPECT_EQ(helper_->TestEncoder(nullptr), 0U);
  // Finding a library must not start the driver, so no call may be recorded.
  EXPECT_THAT(TakeCalls(), ElementsAre());
}

}  // namespace
