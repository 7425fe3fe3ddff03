// "Thread" in a test's name puts it into the run under TSan.
#include <thread>

#include "dorvel/mkvtoolnix.h"
#include "fixture.h"

namespace Testing {
namespace {

using Threads = ExportTest;

// The module's own Matroska writer takes the packets in through the interleaver as well.
class ThreadsInto : public ExportTest, public testing::WithParamInterface<const char*> {};

// Each stream has one writer thread, and all four go through the same muxer. The streams differ in
// size or in codec and rate, so packets that land in the wrong stream spoil the picture or the
// sound.
TEST_P(ThreadsInto, FourStreamsFromFourThreadsGiveARightFile) {
  const Clip clip{.pictures = 75};
  const Sound sound = clip.MakeSound();
  Exporter exporter(Profile(GetParam(), MultiStream(VideoParam({"h264"}) + VideoParam({"h264", 96, 72}) +
                                                    AudioParam({"aac"}) + AudioParam({"ac3", 44100}))));
  ASSERT_TRUE(exporter.Open(file));
  IMultiMuxer2& muxer = *exporter->DoMultiEncode();
  ASSERT_TRUE(Succeeded(muxer.BeginWriting()));

  const auto writeVideo = [&](uint32_t stream) {
    for (int i = 0; i < clip.pictures; ++i) {
      // A failed ASSERT inside a lambda leaves only the lambda: this thread stops writing and the
      // others go on.
      ASSERT_TRUE(Succeeded(muxer.WriteFrame(stream, false, MediaType::Video, clip.PictureAt(i).Get())));
    }
  };
  const auto writeAudio = [&](uint32_t stream) {
    // 75 pictures are 3 s, or 144 blocks of 1000 samples. The sound is made once and only read by
    // both audio threads.
    for (int first = 0; first < sound.Count(); first += 1000) {
      ASSERT_TRUE(Succeeded(muxer.WriteFrame(stream, false, MediaType::Audio, AudioBlock(sound, first, 1000).Get())));
    }
  };
  {
    // A jthread joins when it is destroyed, so the braces around the array make sure that all four
    // are done before EndWriting.
    const std::jthread writers[] = {std::jthread(writeVideo, 0), std::jthread(writeVideo, 1),
                                    std::jthread(writeAudio, 2), std::jthread(writeAudio, 3)};
  }
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  ASSERT_TRUE(exporter.Close());

  const MediaFile media = ReadMedia(file);
  for (const int n : {0, 1}) {
    EXPECT_TRUE(ShowsClip(media.Video(n), clip));
    EXPECT_TRUE(PlaysClip(media.Audio(n), clip));
  }
  if (std::string_view(GetParam()) == "lib_matroska") {
    // A second opinion on the module's own writer from an independent reader, which must find all
    // four tracks.
    EXPECT_TRUE(MkvmergeAccepts(file, 4));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ThreadsInto, testing::Values("mp4", "lib_matroska"));

TEST_F(Threads, CopiedStreamsFromTwoThreadsGiveARightFile) {
  const Clip clip{.pictures = 75};
  const MediaFile source = RoundTrip(Profile("mp4", Video() + Audio({"aac"})), clip);
  Exporter exporter(CopyProfile("mp4", source));
  ASSERT_TRUE(exporter.Open(file));
  IMultiMuxer2& muxer = *exporter->DoMultiEncode();
  // The copied streams must be described before the header is written. The operands of && run from
  // left to right, so BeginWriting comes last and only if both descriptions were accepted.
  ASSERT_TRUE(Succeeded(DescribeCopy(muxer, 0, source.Video()) && DescribeCopy(muxer, 1, source.Audio()) &&
                        muxer.BeginWriting()));

  // Each thread copies its own stream and only reads the shared source, so the muxer is the one
  // thing the two both change.
  const auto copy = [&](uint32_t stream) {
    for (const StoredPacket& packet : source.streams[stream].packets) {
      Host::Packet frame = packet.Frame();
      ASSERT_TRUE(Succeeded(muxer.WriteFrame(stream, true, source.streams[stream].kind, &frame)));
    }
  };
  { const std::jthread writers[] = {std::jthread(copy, 0), std::jthread(copy, 1)}; }
  ASSERT_TRUE(Succeeded(muxer.EndWriting()));
  ASSERT_TRUE(exporter.Close());

  const MediaFile media = ReadMedia(file);
  EXPECT_TRUE(ShowsClip(media.Video(), clip));
  EXPECT_TRUE(PlaysClip(media.Audio(), clip));
}

// Anything the exporters share that isn't guarded, such as tables, scratch buffers or the
// statistics of a first pass, would change the bytes of one of the files.
TEST_F(Threads, ExportersSideBySideMakeWhatEachMakesAlone) {
  const Clip clip{.layout = {PixelFormat::Bgra, 0, false}};
  const std::string profiles[] = {
      Profile("mp4", Video({"h264"}) + Audio({"aac"})),
      Profile("mp4", Video({"h264", 96, 72}) + Audio({"aac", 44100})),
      Profile("avi", Video() + Audio({"mp3"})),
      Profile("dvd", Video({"mpeg2video"}) + Audio({"ac3"})),
      Profile("lib_matroska", Video({"h264"}) + Audio({"flac"})),
      Profile("webm", Video({"libvpx"}) + Audio({"libvorbis"})),
  };
  // Each thread writes to its own element, and the array never grows, so neither a lock nor a
  // check for moved addresses is needed.
  std::array<MemoryStream, std::size(profiles)> together;
  {
    std::vector<std::jthread> hosts;
    for (size_t i = 0; i < together.size(); ++i) {
      // The index is captured by value, because the loop changes it while the thread is already
      // running.
      hosts.emplace_back([&, i] {
        EXPECT_TRUE(ExportClip(profiles[i], &together[i], clip, {.passes = 2}));
        // Read within the thread, as the record belongs to it: the failures produced by the last
        // thread must not show here.
        EXPECT_EQ(LastError().code, 0);
      });
    }
    // The failures of another thread stay in that thread's record.
    hosts.emplace_back([&] {
      Exporter failing(Profile("avi", Video({"h263"})));
      // Twenty failures in a row make it likely that some fall into the middle of the good
      // exports.
      for (int i = 0; i < 20; ++i) {
        EXPECT_REFUSED(failing.Encode(file, clip), errUnexpected);
        failing->Close();
      }
    });
  }
  for (size_t i = 0; i < together.size(); ++i) {
    MemoryStream alone;
    ASSERT_TRUE(ExportClip(profiles[i], &alone, clip, {.passes = 2}));
    // The same export is repeated with no other thread running, so a difference can only come from
    // the company it had.
    EXPECT_TRUE(together[i].bytes == alone.bytes) << profiles[i];
  }
}

}  // namespace
}  // namespace Testing
