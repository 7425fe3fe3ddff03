/*
 * Runs single encoders against fake Video for Windows compressors, which write what they were told
 * into the state or the packet that the tests read back. An encoder is created by name, takes its
 * state and parameters while closed, then an input type, and after Open turns pictures into
 * packets until Close. Results that are null or false are told apart through LastError, whose code
 * stays 0 where there was simply nothing to give. The picture helpers build bottom-up 24-bit input
 * with a chosen pitch.
 */
#include "helpers.h"
#include "vfw/records.h"

namespace Testing {
namespace {

using namespace Quenta;
using testing::ElementsAre;

// One frame of 64 by 48. At 24 bits its rows are 192 bytes, already a multiple of four, so a
// bitmap adds nothing to them.
Picture PictureIn(PixelFormat format) { return Picture(MovingImage(0, 64, 48), {format}); }

// 33 pixels of 24 bits are 99 bytes, which a bitmap pads to 100.
Picture Bgr24Picture(uint32_t padding = 1) {
  return Picture(MovingImage(0, 33, 20), {.format = PixelFormat::Bgr24, .padding = padding, .topDown = false});
}

// Fetches the state anew on each call, so calls before and after SetParam show what that changed.
// The string belongs to the caller and is released here, after the record has been read out of it.
Doubles::Vp6State Vp6StateOf(IVideoEncoderEx& encoder) {
  const Host::Owned<IString> state(encoder.GetState());
  return ReadRecord<Doubles::Vp6State>({state->GetBuffer(), state->GetSize()});
}

// Next has to stop at the end and stay there until EndEnum or BeginEnum rewinds the list, and
// running out is no error.
TEST(VfwEnumeration, ListsWhatOpensForCompression) {
  const auto exporter = Kavrin().CreateExporter();
  auto* compressors = static_cast<IVFWCodecEnum*>(exporter->GetInterface("IVFWCodecEnum"));
  const auto rest = [&] {
    std::vector<std::tuple<uint32_t, std::string, uint32_t>> found;
    // Filled with x, so that a zero in the last byte after the first Next of a run must have been
    // written by that call.
    std::vector<char> name(255, 'x');
    for (uint32_t fourcc = 0, flags = 0; compressors->Next(&fourcc, name.data(), &flags);) {
      EXPECT_EQ(name.back(), '\0');
      found.emplace_back(fourcc, name.data(), flags);
    }
    return found;
  };
  // The codes hold their first character in the highest byte: 0x46465631 reads FFV1.
  const auto all = ElementsAre(std::tuple(0x46465631, "Fake lossless \u00e9!", 5),
                               std::tuple(0x52415720, "Fake raw", 0), std::tuple(0x56503632, "Fake VP6", 4));

  EXPECT_THAT(rest(), all);
  EXPECT_THAT(rest(), testing::IsEmpty());
  compressors->EndEnum();
  EXPECT_THAT(rest(), all);
  compressors->BeginEnum();
  EXPECT_THAT(rest(), all);
  EXPECT_EQ(LastError().code, 0);
}

// After the prefix, four characters pick the compressor in either case, and more are ignored. The
// prefix itself must be in capitals and must be followed by a code.
TEST(VfwEncoder, IsFoundByItsCode) {
  // FFV1 without a prefix still reaches the compressor, as its 29 shows, while ffv1 yields an
  // encoder with other capabilities, so the bare name is sensitive to case.
  const std::pair<const char*, uint32_t> capabilities[] = {
      {"VFW::FFV1", 29}, {"FFV1", 29}, {"VFW::FFV1xx", 29}, {"VFW::vp62", 28}, {"VFW::RAW", 24}, {"ffv1", 8},
  };
  for (const auto& [name, expected] : capabilities) {
    const auto encoder = Kavrin().CreateVideoEncoder(name);
    ASSERT_TRUE(encoder) << name;
    EXPECT_EQ(encoder->GetCapabilities(), expected) << name;
  }
  for (const char* name : {"DECO", "vfw::FFV1", "FF::FFV1", "VFW::"}) {
    EXPECT_REFUSED(Kavrin().CreateVideoEncoder(name), errNotFound, "Unknown codec");
  }
}

// The rows of 99 bytes come with pitches of 99, 100 and 128, and the compressor has to see the
// same 1980 bytes of picture each time.
TEST(VfwEncoder, HandsTheCompressorABitmapWhateverThePitch) {
  Picture tight(MovingImage(0, 33, 20), {.format = PixelFormat::Bgr24});
  const Bytes expected(tight->planes[0].data, tight->planes[0].data + 99 * 20);

  for (const uint32_t padding : {0, 1, 29}) {
    SCOPED_TRACE(padding);
    const auto encoder = OpenEncoder("RAW", Bgr24Picture(padding));
    ICompressedFrame* packet = encoder->Encode(Bgr24Picture(padding).Get());
    ASSERT_TRUE(Succeeded(packet));
    EXPECT_TRUE(std::ranges::equal(BytesOf(*packet).subspan(sizeof(Doubles::RawPacket)), expected));
    // The pitch is settled when the encoder opens, so a picture whose rows lie four bytes further
    // apart is refused and not misread.
    EXPECT_REFUSED(encoder->Encode(Bgr24Picture(padding + 4).Get()), errBadParam, kBadInput);
  }
}

// A group size of -1 stands for a key picture every 12, and 0 makes each picture a key. Fourteen
// pictures are enough to reach the second key of the longest interval, at 12.
TEST(VfwEncoder, PassesOnRatesKeyRequestsAndTimes) {
  for (const auto& [gopSize, interval] : {std::pair(-1, 12), {0, 1}, {5, 5}}) {
    SCOPED_TRACE(gopSize);
    const auto encoder = OpenEncoder("RAW", Bgr24Picture(), [gop = gopSize](VideoEncoderParam& param) {
      param.gop_size = gop;
      // The rate sits in the upper 32 bits and the scale in the lower, which gives 30000/1001
      // pictures a second.
      param.time_base = uint64_t{30000} << 32 | 1001;
    });
    for (int i = 0; i < 14; ++i) {
      Picture picture = Bgr24Picture();
      // The steps of 40 seconds are long on purpose: from picture 11 on, the time of 4,400,000,000
      // ticks no longer fits 32 bits. Picture 0 has no time at all, and that must come through as
      // kNoTime.
      picture->timeMs = i == 0 ? kNoTimeMs : i * 40'000;
      ICompressedFrame* packet = encoder->Encode(picture.Get());
      ASSERT_TRUE(Succeeded(packet));
      EXPECT_EQ(packet->IsKeyFrame(), i % interval == 0);
      EXPECT_EQ(packet->GetPts(), i == 0 ? kNoTime : i * int64_t{400'000'000});

      const auto told = ReadRecord<Doubles::RawPacket>(BytesOf(*packet));
      // The compressor is told the group size as it was set, even -1 and 0, although the key
      // pictures follow the interval derived from it.
      EXPECT_EQ(std::tuple(told.pictureNumber, told.bytesPerSecond, told.keyRate, told.rate, told.scale),
                std::tuple(i, 50'000, gopSize, 30000U, 1001U));
    }
  }
}

// The state goes from one encoder through a string into another, and the second proves it by
// skipping picture 0 and failing on picture 1.
TEST(VfwEncoder, SavesAndRestoresTheCompressorsState) {
  const Doubles::LosslessState wanted{.skippedPicture = 0, .failingPicture = 1};
  const auto first = Kavrin().CreateVideoEncoder("FFV1");
  // A state of the wrong size is refused, and the encoder still takes a proper one afterwards.
  EXPECT_FALSE(first->SetState(&wanted, 3));
  ASSERT_TRUE(first->SetState(&wanted, sizeof(wanted)));
  const Host::Owned<IString> state(first->GetState());
  ASSERT_EQ(state->GetLength(), sizeof(wanted));  // although it starts with zero bytes

  const auto second = Kavrin().CreateVideoEncoder("FFV1");
  Picture picture = Bgr24Picture();
  ASSERT_TRUE(second->SetState(state->GetBuffer(), state->GetSize()));
  ASSERT_TRUE(second->SetInputType(picture.Get()) && second->Open());
  // A skipped picture and a failed one both return null. Only the error code separates them, so it
  // has to be checked before the next call.
  EXPECT_EQ(second->Encode(picture.Get()), nullptr);
  EXPECT_EQ(LastError().code, 0);
  EXPECT_REFUSED(second->Encode(picture.Get()), errUnexpected, kEncodingFailed);
  EXPECT_TRUE(Succeeded(second->Encode(picture.Get())));  // the failed picture had its number

  const auto stateless = Kavrin().CreateVideoEncoder("RAW");
  // A compressor without a state gives null and no error, but trying to set one fails.
  EXPECT_EQ(stateless->GetState(), nullptr);
  EXPECT_EQ(LastError().code, 0);
  EXPECT_FALSE(stateless->SetState(&wanted, sizeof(wanted)));
}

// The string counts its bytes and does not stop at a zero, yet it keeps a zero behind the last one
// for readers of C strings.
TEST(VfwEncoder, TheSavedStateIsAByteString) {
  // The encoder's handle is a temporary that ends with this statement, so the string has to
  // outlive it.
  const Host::Owned<IString> text(Kavrin().CreateVideoEncoder("FFV1")->GetState());
  text->SetString("ab");
  text->AppendBuffer("\0c", 2);
  text->AppendString("d");
  // The source is the string's own buffer, which must still be readable while the string grows.
  // The same holds for SetBuffer below, which keeps a piece from its own middle.
  text->AppendBuffer(text->GetBuffer(), 1);
  // Six bytes are ab, a zero, c, d and the a appended from the front. The seventh that is compared
  // is the terminator.
  EXPECT_EQ(std::string(text->GetString(), text->GetLength() + 1), std::string("ab\0cda\0", 7));
  text->SetBuffer(text->GetBuffer() + 3, 2);
  EXPECT_STREQ(text->GetString(), "cd");
  EXPECT_FALSE(text->IsEmpty());
  text->Clear();
  EXPECT_TRUE(text->IsEmpty());
}

// The parameters are written into the compressor's own state, and the words that are not listed
// must keep their values. Without a bit rate the state is left alone altogether.
TEST(VfwEncoder, PatchesTheStateOfTheVp6Compressor) {
  constexpr int32_t kUntouched = 0x55555555;
  for (const auto& [gopSize, keyDistance] : {std::pair(50, 49), {-1, 12}, {0, 1}, {1, 1}}) {
    const auto encoder = Kavrin().CreateVideoEncoder("VFW::VP62");
    VideoEncoderParam param{.size = kVideoEncoderParamSize, .gop_size = gopSize};
    Doubles::Vp6State expected = Vp6StateOf(*encoder);
    ASSERT_TRUE(encoder->SetParam(&param));
    EXPECT_THAT(Vp6StateOf(*encoder).words, testing::Each(kUntouched)) << "without a bit rate";

    // The state counts in thousands of bits and rounds down, so 400,999 becomes 400.
    param.bit_rate = 400'999;
    ASSERT_TRUE(encoder->SetParam(&param));
    for (const auto& [offset, value] : {std::pair(20, 400), {56, keyDistance}, {100, 0}, {184, 2}, {188, 0}}) {
      // The offsets are in bytes and start one 32-bit word ahead of the array: 20 lands in
      // words[4], 56 in words[13]. The key distance at 56 is one less than the group size, 49 for
      // 50, but never below 1.
      expected.words[offset / 4 - 1] = value;
    }
    EXPECT_THAT(Vp6StateOf(*encoder).words, testing::ElementsAreArray(expected.words)) << gopSize;
  }
}

// Walks through the calls in a wrong order first, then opens the encoder and tries each setting
// again. The same SetParam that is refused while open has to work after Close.
TEST(VfwEncoder, TakesSettingsOnlyWhileClosed) {
  const auto encoder = Kavrin().CreateVideoEncoder("RAW");
  Picture picture = Bgr24Picture();
  EXPECT_REFUSED(encoder->Open(), errWrongState, "Please call SetInputType first");
  EXPECT_REFUSED(encoder->SetState(nullptr, 4), errBadPointer, "Bad pointer");
  EXPECT_REFUSED(encoder->IsInputTypeSupported(PictureIn(PixelFormat::Yuv420P).Get()), errBadInputFormat, kBadInput);
  EXPECT_REFUSED(encoder->SetInputType(PictureIn(PixelFormat::Bgra).Get()), errBadInputFormat);
  ASSERT_TRUE(encoder->SetInputType(picture.Get()) && encoder->Open());

  // Starts at 1 so that the 0 written for missing extra data can be seen.
  uint32_t size = 1;
  EXPECT_EQ(encoder->GetExtraData(&size), nullptr);
  EXPECT_EQ(std::pair(size, LastError().code), std::pair(0U, 0));

  const char* const refusal = "Can take it operation when in Open state";
  // The comma drops the result of the call and hands the macro a plain false, so that just the
  // error is judged.
  EXPECT_REFUSED((encoder->ShowAbout(nullptr), false), errWrongState, refusal);
  EXPECT_REFUSED((encoder->ShowConfigure(nullptr), false), errWrongState, refusal);
  EXPECT_REFUSED(encoder->GetState(), errWrongState, refusal);
  EXPECT_REFUSED(encoder->SetState("x", 1), errWrongState, refusal);
  EXPECT_REFUSED(encoder->IsInputTypeSupported(picture.Get()), errWrongState, refusal);
  EXPECT_REFUSED(encoder->SetInputType(picture.Get()), errWrongState, refusal);
  EXPECT_REFUSED(encoder->SetParam(encoder->GetParam()), errWrongState, refusal);
  encoder->Close();
  EXPECT_TRUE(encoder->SetParam(encoder->GetParam()));
}

// The other way in is a codec named vfw, where the fourcc parameter and not the name picks the
// compressor.
TEST(VfwEncoder, CanAlsoBeReachedThroughTheCodecLibrary) {
  const auto encoder = OpenEncoder("FF::vfw", PictureIn(PixelFormat::Bgr24), [](VideoEncoderParam& param) {
    param.fourcc = 0x52415720;  // "RAW "
  });
  Picture topDown = PictureIn(PixelFormat::Bgr24);
  ICompressedFrame* packet = encoder->Encode(topDown.Get());
  ASSERT_TRUE(Succeeded(packet));
  // The whole buffer can be compared at once because rows of 64 pixels, 192 bytes, need no padding
  // in a bitmap.
  EXPECT_TRUE(std::ranges::equal(BytesOf(*packet).subspan(sizeof(Doubles::RawPacket)),
                                 std::span(topDown->planes[0].data, topDown->GetBufferSize())));
}

}  // namespace
}  // namespace Testing
