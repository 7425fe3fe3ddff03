// Whole exports through the loaded module and the fakes of NVIDIA's libraries.
#include "support/export.h"

#include <thread>

#include "fake_nvidia.h"
#include "profile.h"

namespace {

using namespace Testing;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

// Groups are 12 pictures long, so the last one holds only 5.
constexpr Clip kClip{.pictures = 29};  // no whole number of groups

std::vector<int> KeyFrames(const Stream& video) {
  std::vector<int> numbers;
  for (int i = 0; i < std::ssize(video.packets); ++i) {
    if (video.packets[i].keyFrame) numbers.push_back(i);
  }
  return numbers;
}

// FFmpeg's parser finds key frames by itself, so this reads the flags that the muxer was given from an AVI's index.
std::vector<int> IndexedKeyFrames(const std::string& file, int pictures) {
  const Bytes avi = ReadFile(file);
  // The index follows the picture data, in which the same four letters could turn up by chance,
  // hence the search from the end. The 8 bytes skipped are the chunk's name and size.
  const size_t index = std::string(avi.begin(), avi.end()).rfind("idx1") + 8;
  std::vector<int> numbers;
  for (int i = 0; i < pictures; ++i) {
    // An entry has 16 bytes: chunk name, flags, offset and size. The flags start at byte 4, and
    // 0x10 marks a key frame. Entry i is picture i only in a file without sound.
    if (avi.at(index + 16 * i + 4) == 0x10) numbers.push_back(i);
  }
  return numbers;
}

class CudaExport : public FakeNvidia {
 protected:
  // Also that the pictures went through the fake, and not through the fall-back.
  void ExpectClipIn(const std::string& file, const Clip& clip, int passes = 1) {
    // This empties the log, so it must be called once after each export. Two passes over 29
    // pictures make 58 calls.
    EXPECT_THAT(TakeCalls("NVEncodeFrame"), SizeIs(clip.pictures * passes));
    const MediaFile media = ReadMedia(file);
    EXPECT_EQ(media.Video().codec, "h264");
    EXPECT_TRUE(ShowsClip(media.Video(), clip));
    // With a key frame every 12 pictures, these positions hold for clips of 25 to 36 pictures.
    EXPECT_THAT(KeyFrames(media.Video()), ElementsAre(0, 12, 24));
  }

  // An export that has got as far as its first picture.
  static Quenta::IEncodingMuxer* Begin(Exporter& exporter, const std::string& file) {
    Quenta::IEncodingMuxer* muxer = exporter.Open(file) ? exporter->DoEncode() : nullptr;
    return muxer && muxer->BeginWriting() ? muxer : nullptr;
  }

  // Sends the pictures from `first` up to but not including `end`, and stops at the first that is
  // refused.
  static bool Write(Quenta::IEncodingMuxer& muxer, int first, int end) {
    for (int i = first; i < end; ++i) {
      if (!muxer.WriteVideoFrame(0, kClip.PictureAt(i).Get())) return false;
    }
    return true;
  }

  const std::string file_ = folder_ / "video";
};

TEST_F(CudaExport, EveryPictureComesBackFromTheEncodersThread) {
  for (const std::string format : {"mp4", "avi", "flv", "mpegts", "lib_matroska"}) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(ExportClip(CudaProfile(format), file_, kClip));
    ExpectClipIn(file_, kClip);
  }
}

TEST_F(CudaExport, TakesAnyPitchAndRowOrder) {
  for (const Layout layout : {Layout{.padding = 16}, Layout{.padding = 7}, Layout{.topDown = false}}) {
    SCOPED_TRACE(layout.padding);
    const Clip clip{.pictures = kClip.pictures, .layout = layout};
    ASSERT_TRUE(ExportClip(CudaProfile("mp4"), file_, clip));
    ExpectClipIn(file_, clip);
  }
}

TEST_F(CudaExport, ASecondExportAndASecondPassStartAfresh) {
  // One exporter makes all three exports, so state left by the first would spoil the second, and
  // state left by a first pass would spoil the next. AVI is used because its index shows the flags
  // given to the muxer.
  Exporter exporter(CudaProfile("avi"));
  for (int passes : {1, 1, 2}) {
    ASSERT_TRUE(exporter.Encode(file_, kClip, {.passes = static_cast<uint32_t>(passes)}));
    ExpectClipIn(file_, kClip, passes);
    EXPECT_THAT(IndexedKeyFrames(file_, kClip.pictures), ElementsAre(0, 12, 24));
  }
}

TEST_F(CudaExport, AnAbandonedExportLeavesNothingToTheNext) {
  Exporter exporter(CudaProfile("mp4"));
  Quenta::IEncodingMuxer* muxer = Begin(exporter, folder_ / "abandoned");
  // Pictures 100 to 119 do not occur in the clip that follows, so one that was left in the encoder
  // would be noticed there.
  ASSERT_TRUE(Succeeded(muxer && Write(*muxer, 100, 120)));
  exporter->Close();
  TakeCalls();

  ASSERT_TRUE(exporter.Encode(file_, kClip));
  ExpectClipIn(file_, kClip);
}

TEST_F(CudaExport, KeyFramesAreThoseThatTheEncoderMade) {
  SetQuirk("idr 5");
  ASSERT_TRUE(ExportClip(CudaProfile("avi"), file_, kClip));
  // The forced key frame at 5 starts a new group, so the next is 5 + 12 = 17. The one after that
  // would be 29, past the last picture, 28.
  EXPECT_THAT(KeyFrames(ReadMedia(file_).Video()), ElementsAre(0, 5, 17));
  EXPECT_THAT(IndexedKeyFrames(file_, kClip.pictures), ElementsAre(0, 5, 17));
}

TEST_F(CudaExport, LatePicturesStayInSyncWithTheSound) {
  const Clip clip{.pictures = 30, .frameRate = 29.97, .flashAt = 20};
  const std::string audio = "<Audio codec='aac' bitrate='128000' sampleRate='48000' channels='2'/>";
  ASSERT_TRUE(ExportClip(CudaProfile("mp4", "29.97", audio), file_, clip));
  EXPECT_THAT(TakeCalls("NVEncodeFrame"), SizeIs(30));
  const MediaFile media = ReadMedia(file_);
  // One picture lasts about 33 ms, so a shift by even a single picture would exceed the 5 ms
  // allowed.
  EXPECT_NEAR(BeepAfterFlashMs(media.Video(), media.Audio()), 0, 5);
}

TEST_F(CudaExport, AFailingEncoderFailsTheExport) {
  // Picture 28 is the last of 29 and reaches the encoder only while draining, so its failure has
  // to come out as the export finishes.
  for (const char* quirk : {"refuse 10", "refuse 28", "inflate 28"}) {
    SCOPED_TRACE(quirk);
    SetQuirk(quirk);
    Exporter exporter(CudaProfile("mp4"));
    EXPECT_REFUSED(exporter.Encode(file_, kClip), errUnexpected, "Error when encoding is in process");
  }
}

TEST_F(CudaExport, ARunningStreamIsSafeFromOtherThreads) {
  Exporter first(CudaProfile("mp4"));
  Quenta::IEncodingMuxer* muxer = Begin(first, file_);
  // Ten pictures are in before the other thread starts, so the hardware encoder is certainly busy
  // by then.
  ASSERT_TRUE(Succeeded(muxer && Write(*muxer, 0, 10)));

  // Declared outside the thread because it is used again after the join.
  std::optional<Exporter> second;
  std::thread intruder([&] {
    second.emplace(CudaProfile("mp4"));
    EXPECT_REFUSED(Begin(*second, folder_ / "second"), errUnexpected, HasSubstr("Can't open codec for encoding"));
  });
  // This must not be an ASSERT: returning before the join would destroy a running thread object,
  // which ends the process.
  EXPECT_TRUE(Succeeded(Write(*muxer, 10, kClip.pictures) && muxer->EndWriting()));
  intruder.join();
  ASSERT_TRUE(first.Close());
  // Exactly 29 pictures reached the fake, so the second exporter sent none of its own.
  ExpectClipIn(file_, kClip);

  // The probe in the midst of that did not cost the second exporter its hardware encoder.
  (*second)->Close();
  ASSERT_TRUE(second->Encode(file_, kClip));
  ExpectClipIn(file_, kClip);
}

TEST_F(CudaExport, UnloadingTheModuleEndsTheKeptEncodersThread) {
  // A copy of the module in its own folder can be unloaded here while the one that other tests use
  // stays loaded.
  const TempFolder copy;
  {
    const Host::Module module = LoadKavrinIn(copy);
    Exporter(CudaProfile("mp4"), module);
    // The filter limits only what is returned, while the whole log is deleted. What is read after
    // the block is therefore only what unloading caused.
    EXPECT_THAT(TakeCalls("NVDestroyEncoder"), IsEmpty());
  }
  EXPECT_THAT(TakeCalls(), ElementsAre("NVDestroyEncoder"));
}

TEST_F(CudaExport, FallsBackToSoftwareWhenTheHardwareRefuses) {
  // The quirk has to be set before the copy is loaded and probes the hardware. A module that had
  // already probed with success would not ask again.
  SetQuirk("NVCreateHWEncoder");
  const TempFolder copy;
  const Host::Module module = LoadKavrinIn(copy);
  ASSERT_TRUE(Exporter(CudaProfile("mp4"), module).Encode(file_, kClip));
  EXPECT_THAT(TakeCalls("NVEncodeFrame"), IsEmpty());
  EXPECT_TRUE(ShowsClip(ReadMedia(file_).Video(), kClip));
}

}  // namespace
