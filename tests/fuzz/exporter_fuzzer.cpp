// A host that mostly makes a proper export, and in between makes any call at all with any arguments.
//
// Besides what the sanitizers see, it checks that each failure leaves a reason, and that no export that lost bytes
// ends as if all were well, whether Close, Open or Release ends it. With KAVRIN_FUZZ_SHOW in the environment it prints
// each profile.
#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include "host/module.h"
#include "host/profile.h"
#include "profiles.h"
#include "subtitle_bitmap.h"
#include "support/memory_stream.h"
#include "support/pictures.h"

namespace Fuzz {
namespace {

using namespace Quenta;

// A static object, so its destructor prints the totals when the process exits normally.
struct Tally {
  long inputs = 0;
  long exports = 0;

  // Not in the process that only hands inputs to others.
  ~Tally() {
    if (inputs) std::fprintf(stderr, "%ld inputs made %ld complete exports that hold frames\n", inputs, exports);
  }
} tally;

// Drives one exporter at a time, and up to three muxers taken from it, through steps that have no
// arguments and draw what they need from the choices. Any step may come at any moment, because
// Call passes over a muxer that is null and exporter_ is never null between steps. The muxer
// pointers are borrowed and die with the exporter.
class WaywardHost {
 public:
  explicit WaywardHost(Choices& choose) : choose_(choose) {}

  void Run() {
    int exports = 0;
    // Up to three exports share the host's state. One whose Close was skipped is still open when
    // the next begins, and is then ended by Open.
    do {
      Export();
    } while (++exports < 3 && choose_.OneIn(4));
  }

 private:
  using Step = void (WaywardHost::*)();

  void Export() {
    for (const Step step :
         {&WaywardHost::SetProfile, &WaywardHost::Open, &WaywardHost::TakeMuxer, &WaywardHost::SetUp}) {
      Take(step);
    }
    const int frames = choose_.Between(4, 24);
    // The number of frames is drawn once, so that the passes are planned equally long. passes_ is
    // read anew each round, as a stray SetUp can change it.
    for (uint32_t pass = 0; pass < passes_; ++pass) {
      Take(&WaywardHost::BeginWriting);
      for (int frame = 0; frame < frames; ++frame) Take(&WaywardHost::Write);
      Take(&WaywardHost::EndWriting);
    }
    Take(&WaywardHost::Close);
  }

  // The step, or now and then any other before it or in its place.
  void Take(Step step) {
    static constexpr Step kSteps[] = {
        &WaywardHost::SetProfile, &WaywardHost::Open,         &WaywardHost::TakeMuxer, &WaywardHost::SetUp,
        &WaywardHost::Write,      &WaywardHost::BeginWriting, &WaywardHost::Close,     &WaywardHost::EndWriting,
        &WaywardHost::Inquire,    &WaywardHost::Release,
    };
    while (choose_.OneIn(40)) (this->*choose_.Among(kSteps))();
    if (!choose_.OneIn(128)) (this->*step)();
  }

  // Makes one call with an empty error record, so that a reason found afterwards belongs to this
  // call. A false or null result without a reason aborts. With a null object nothing is called,
  // the result is empty and the record stays as it was.
  template <typename Object, typename Result, typename... Parameters, typename... Arguments>
  Result Call(Object* object, Result (Object::*operation)(Parameters...), Arguments... arguments) {
    if (!object) return {};
    GetVarneException()->Reset();
    const Result result = (object->*operation)(arguments...);
    Expect(result || GetVarneException()->GetCode(), "a failure leaves its reason in the error record");
    return result;
  }

  void SetProfile() {
    const std::string xml = ChooseProfile(choose_);
    if (std::getenv("KAVRIN_FUZZ_SHOW")) std::fputs(xml.c_str(), stderr);
    // The profile lives only until the end of this step, while the exporter goes on being used.
    Host::Profile profile(xml);
    Call(exporter_.get(), &IAVExporter::SetProfile, &profile);
  }

  // It ends the export before, which must then say whether it lost bytes.
  void Open() {
    // The stream is detached before the new call but judged after it, since opening is what ends
    // the export before. A failed opening counts as telling of the loss.
    Testing::MemoryStream* const ending = std::exchange(output_, nullptr);
    framesTaken_ = 0;
    ended_ = false;
    bool opened = false;
    if (choose_.OneIn(16)) {
      // The folder is made at the first need and then reused. With a file as output, output_ stays
      // null and no loss is looked for.
      folder_ = folder_ ? std::move(folder_) : std::make_unique<Testing::TempFolder>();
      opened = Call(exporter_.get(), &IAVExporter::Open, (*folder_ / "output").c_str());
    } else {
      // A deque does not move its elements when it grows, so the pointers to earlier streams stay
      // valid.
      output_ = &streams_.emplace_back();
      output_->capacity = 1 << 24;
      if (choose_.OneIn(8)) {
        output_->FailCall(choose_.Between(0, 15), static_cast<Testing::MemoryStream::Fault>(choose_.ConsumeBool()));
      }
      opened = Call(exporter_.get(), &IAVExporter::OpenStream, output_);
    }
    ExpectToldOfLoss(ending, !opened);
  }

  // A muxer stays in use after its export has ended, and beside the others.
  void TakeMuxer() {
    // A refusal keeps the muxer from before, so only Release sets these pointers back to null.
    const auto take = [&](auto*& muxer, auto operation) {
      if (auto* taken = Call(exporter_.get(), operation)) muxer = taken;
    };
    switch (choose_.Between(0, 3)) {
      case 2: return take(encoding_, &IAVExporter::DoEncode);
      case 3: return take(copying_, &IAVExporter::DoMux);
      default: return take(multi_, &IAVExporter::DoMultiEncode);
    }
  }

  void SetUp() {
    passes_ = choose_.OneIn(4) ? 2 : 1;
    // The multi muxer may be told another number than passes_, and so be run for more or fewer
    // passes than it expects.
    Call(multi_, &IMultiMuxer2::SetEncodingPass, choose_.Number(static_cast<int32_t>(passes_)));
    Call(encoding_, &IEncodingMuxer::SetEncodingPass, passes_);
    Call(multi_, &IMultiMuxer2::SetEncodingThreads, choose_.Number(1));
    Call(encoding_, &IEncodingMuxer::SetEncodingThreads, choose_.Number(1));
    while (choose_.OneIn(3)) {
      const uint32_t stream = ChooseStream();
      const std::vector<uint8_t> bytes = choose_.Bytes(64);
      const auto size = static_cast<uint32_t>(bytes.size());
      const int32_t values[] = {choose_.Number(1152), choose_.Number(4)};
      Call(multi_, &IMultiMuxer2::SetStreamExtraData, stream, bytes.data(), size);
      Call(copying_, &INoEncodingMuxer::SetStreamExtraData, stream, bytes.data(), size);
      Call(multi_, &IMultiMuxer2::SetAudioCopyParams, stream, values);
      Call(copying_, &INoEncodingMuxer::SetAudioCopyParams, stream, values);
    }
  }

  void BeginWriting() {
    // Each pass starts its times over, so the first ordinary time of a stream is 40 ms again.
    nextTimes_.clear();
    // With several muxers at hand only one is begun, and EndWriting prefers them in the same
    // order.
    if (multi_) return void(Call(multi_, &IMultiMuxer2::BeginWriting));
    if (encoding_) return void(Call(encoding_, &IEncodingMuxer::BeginWriting));
    Call(copying_, &INoEncodingMuxer::BeginWriting);
  }

  void EndWriting() {
    ended_ = multi_      ? Call(multi_, &IMultiMuxer2::EndWriting)
             : encoding_ ? Call(encoding_, &IEncodingMuxer::EndWriting)
                         : Call(copying_, &INoEncodingMuxer::EndWriting);
  }

  void Close() {
    // The record has to be emptied first, because it is what tells whether closing went well.
    GetVarneException()->Reset();
    exporter_->Close();
    const bool told = GetVarneException()->GetCode() != 0;
    // Taking the stream out of output_ means that a second Close does not judge it again.
    ExpectToldOfLoss(std::exchange(output_, nullptr), told);
    // Complete means that the latest EndWriting succeeded, Close gave no error, and at least one
    // frame was taken since the last Open.
    tally.exports += ended_ && !told && framesTaken_ > 0;
    ended_ = false;
  }

  // The muxers go with the exporter, and a host makes another.
  void Release() {
    GetVarneException()->Reset();
    exporter_.reset();
    ExpectToldOfLoss(std::exchange(output_, nullptr), GetVarneException()->GetCode() != 0);
    // Close and Inquire use the exporter without a null check, so a new one has to be in place
    // before the step ends.
    exporter_.reset(CreateExporter(0));
    multi_ = nullptr;
    encoding_ = nullptr;
    copying_ = nullptr;
    ended_ = false;
  }

  void ExpectToldOfLoss(const Testing::MemoryStream* ending, bool told) {
    // A null stream passes both checks: nothing was open, or the output was a file.
    Expect(told || !ending || !ending->failed, "an export that lost bytes says so");
    Expect(!ending || !ending->released, "a host's stream is never released");
  }

  void Inquire() {
    int64_t bytes = 0;
    int32_t elapsedMs = 0;
    Call(multi_, &IMultiMuxer2::GetStreamStatistics, ChooseStream(), &bytes,
         choose_.ConsumeBool() ? &elapsedMs : nullptr);
    Call(encoding_, &IEncodingMuxer::GetStreamStatistics, ChooseStream(), choose_.ConsumeBool() ? &bytes : nullptr,
         &elapsedMs);
    Expect(exporter_->GetExporterInfo()->size == sizeof(ExporterInfo), "the exporter describes itself");
    Expect(!exporter_->QueryReserved(), "the reserved query is always refused");
    auto* compressors = static_cast<IVFWCodecEnum*>(
        Call(exporter_.get(), &IAVExporter::GetInterface, choose_.Among({"IVFWCodecEnum", "other"})));
    if (compressors) {
      Expect(compressors->BeginEnum(), "an enumeration always begins");
      uint32_t fourcc = 0;
      uint32_t flags = 0;
      char name[255];
      // The count is tested before Next, so the enumeration may be broken off early or not read at
      // all. EndEnum follows in each case.
      for (int count = choose_.Between(0, 3); count > 0 && compressors->Next(&fourcc, name, &flags);) --count;
      compressors->EndEnum();
    }
    for (const StreamInfo& stream : Streams()) Expect(*stream.encoderName, "every stream names its encoder");
  }

  // The span looks into the exporter's own record, so callers ask again in each step instead of
  // keeping it. It is empty when there is no output info.
  std::span<const StreamInfo> Streams() {
    const OutputInfo* info = Call(exporter_.get(), &IAVExporter::GetOutputInfo);
    return info ? std::span(info->streams, info->streamCount) : std::span<const StreamInfo>();
  }

  // Streams take turns: with three of them the usual choice runs 0, 1, 2, 0. The max avoids a
  // division by zero when there are none, and an odd choice of -1 becomes the largest uint32_t.
  uint32_t ChooseStream() { return choose_.Number(turn_++ % std::max(1, static_cast<int>(Streams().size()))); }

  // A stream's times advance by 40 ms, but for the odd stumble or leap.
  int64_t ChooseTime(uint32_t stream) {
    // An absurd time is not stored, so the stream then goes on from its last ordinary one.
    if (choose_.OneIn(64)) return choose_.Among<int64_t>({kNoTime, kNoTime + 1, INT64_MAX, -1, int64_t{1} << 45});
    int64_t& next = nextTimes_[stream];
    // After 40 and 80 ms a stumble of -400 leads to -320 ms, and the next times continue from
    // there.
    next += int64_t{choose_.OneIn(16) ? choose_.Between(-400, 4000) : 40} * kTicksPerMs;
    return next;
  }

  void Write() {
    const uint32_t stream = ChooseStream();
    const std::span<const StreamInfo> streams = Streams();
    const MediaType kind = stream < streams.size() && !choose_.OneIn(32)
                               ? streams[stream].kind
                               : choose_.Among({MediaType::Video, MediaType::Audio, MediaType::Subtitle});
    bool taken = false;
    // When the raw frame is left out, the error record read below is the one from the call in
    // Streams.
    if (!choose_.OneIn(32)) {
      if (kind == MediaType::Video) taken = WritePicture(stream);
      if (kind == MediaType::Audio) taken = WriteAudio(stream);
      if (kind == MediaType::Subtitle) taken = WriteSubtitle(stream);
    }
    // That is how a copied stream answers.
    if (!taken && (GetVarneException()->GetMessage() == std::string_view("Bad stream index") ||
                   (!multi_ && !encoding_) || choose_.OneIn(4))) {
      taken = WritePacket(stream, kind);
    }
    framesTaken_ += taken;
  }

  bool WritePicture(uint32_t stream) {
    static const std::vector<PixelFormat> formats = Testing::AllPixelFormats();
    const bool unusual = choose_.OneIn(3);
    const Testing::Layout layout{unusual ? choose_.Among(formats) : PixelFormat::Yuv420P,
                                 static_cast<uint32_t>(choose_.Among({0, 1, 32})), !choose_.OneIn(4)};
    Testing::Picture picture(unusual ? choose_.Between(0, 80) : 32, unusual ? choose_.Between(0, 80) : 32, layout,
                             choose_.ConsumeIntegral<uint8_t>());
    // The time is narrowed to 32 bits after the division, so an extreme one can wrap.
    picture->timeMs = choose_.Number(static_cast<int32_t>(ChooseTime(stream) / kTicksPerMs));
    picture->repeatCount = choose_.Among({1, 1, 0, 3});
    picture->interlaced = picture->topFieldFirst = choose_.ConsumeBool();
    if (choose_.OneIn(16)) Misdescribe(*picture);

    // Pictures and sound prefer encoding_, while BeginWriting prefers multi_. With both at hand,
    // frames can thus reach a muxer that was not begun.
    if (!encoding_) return Call(multi_, &IMultiMuxer2::WriteFrame, stream, false, MediaType::Video, picture.Get());
    return Call(encoding_, &IEncodingMuxer::WriteVideoFrame, stream, choose_.OneIn(64) ? nullptr : picture.Get());
  }

  // Each plane still tells the truth about its own bytes. A palette has no size to tell, so none is ever claimed.
  void Misdescribe(Host::Picture& picture) {
    // The buffers are already filled, so each change makes the description disagree with them.
    switch (choose_.Between(0, 4)) {
      case 0: picture.width = choose_.Among<uint32_t>({1, picture.width + 1, 1 << 16, UINT32_MAX}); break;
      case 1: picture.height = choose_.Among<uint32_t>({1, picture.height + 1, 1 << 16, UINT32_MAX}); break;
      case 2: picture.planes.pop_back(); break;
      case 3: picture.planes.back().data = nullptr; break;
      default:
        const auto format = static_cast<PixelFormat>(choose_.Between(-1, 61));
        if (format != PixelFormat::Pal8) picture.format = format;
    }
  }

  bool WriteAudio(uint32_t stream) {
    Host::AudioBlock block;
    // Repeating a value in the list makes it likelier: 3 is drawn two times in seven.
    block.format = static_cast<SampleFormat>(choose_.Number(choose_.Among({3, 3, 2, 5, 7, 9, 10})));
    block.sampleRate = choose_.Number(choose_.Among({44100, 44100, 44100, 48000, 8000}));
    block.channels = std::clamp(choose_.Number(choose_.Among({2, 2, 2, 1, 6})), -1, 300);
    block.channelLayout = choose_.OneIn(16) ? choose_.ConsumeIntegral<uint64_t>() : 0;
    // At most a second: a few samples at 1 Hz would be minutes of sound to encode.
    block.sampleCount = std::clamp(choose_.Number(1000), -1, std::clamp(block.sampleRate, 1, 5000));
    block.time = ChooseTime(stream);

    uint32_t size = 0;
    // This call only asks for the size. Without channels or samples it is left out, and the block
    // gets an empty buffer.
    if (block.channels > 0 && block.sampleCount > 0) block.GetBuffer(0, &size);
    const std::vector<uint8_t> samples(size, choose_.ConsumeIntegral<uint8_t>());
    block.samples = samples.data();

    IRawAudioFrame* frame = &block;
    if (!encoding_) return Call(multi_, &IMultiMuxer2::WriteFrame, stream, false, MediaType::Audio, frame);
    return Call(encoding_, &IEncodingMuxer::WriteAudio, stream, frame);
  }

  bool WriteSubtitle(uint32_t stream) {
    Host::SubtitleEvent event;
    event.timeMs = choose_.Number(static_cast<int32_t>(ChooseTime(stream) / kTicksPerMs));
    event.durationMs = choose_.Number(30);
    // Earlier bitmaps stay in place as more are added, and all live until the write returns, so
    // the pointers given to the event remain valid.
    std::deque<SubtitleBitmap> bitmaps;
    for (int count = choose_.Among({1, 1, 2, 0}); count > 0; --count) {
      const SubtitleBitmap& b = bitmaps.emplace_back(choose_);
      event.AddBitmap(b.x, b.y, b.width, b.height, b.pixels.data(), b.palette.data(), b.colorCount);
      if (choose_.OneIn(32)) event.rects.back().data[choose_.Between(0, 1)] = nullptr;
    }
    IRawSubTitleFrame* frame = &event;
    // Subtitles go to the multi muxer alone. Without one this is false and nothing is written.
    return Call(multi_, &IMultiMuxer2::WriteFrame, stream, false, MediaType::Subtitle, frame);
  }

  bool WritePacket(uint32_t stream, MediaType kind) {
    const std::vector<uint8_t> payload =
        choose_.ConsumeBool() ? choose_.Bytes(100) : std::vector<uint8_t>{0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5, 6, 7};
    Host::Packet packet;
    packet.payload = payload;
    packet.pts = packet.dts = ChooseTime(stream);
    // The second draw moves the stream's clock too: a dts of 40 ms gets a pts of 80 ms, and the
    // next packet starts from 120 ms.
    if (choose_.OneIn(8)) packet.pts = ChooseTime(stream);
    packet.keyFrame = !choose_.OneIn(3);

    ICompressedFrame* frame = &packet;
    if (!copying_) return Call(multi_, &IMultiMuxer2::WriteFrame, stream, true, kind, frame);
    return Call(copying_, &INoEncodingMuxer::WriteCompressedFrame, stream, frame);
  }

  Choices& choose_;
  // Both outlive the exporter, whose Release may still write.
  std::unique_ptr<Testing::TempFolder> folder_;
  std::deque<Testing::MemoryStream> streams_;
  // Declared after the folder and the streams, and so destroyed before them.
  Host::Owned<IAVExporter> exporter_{CreateExporter(0)};

  IMultiMuxer2* multi_ = nullptr;
  IEncodingMuxer* encoding_ = nullptr;
  INoEncodingMuxer* copying_ = nullptr;
  Testing::MemoryStream* output_ = nullptr;
  std::map<uint32_t, int64_t> nextTimes_;
  uint32_t passes_ = 1;
  int turn_ = 0;
  int framesTaken_ = 0;
  bool ended_ = false;
};

}  // namespace
}  // namespace Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzz::Choices choose(data, size);
  ++Fuzz::tally.inputs;
  // Each input gets a new host and exporter, so no export carries over to the next input.
  Fuzz::WaywardHost(choose).Run();
  return 0;
}

// x264 leaks its copies of the settings when it refuses to open, and libvorbis a table when it sets up six channels.
// FFmpeg's libvpx encoder keeps the statistics of a second pass, from av_reallocp, when libvpx refuses them, as it does
// after a first pass without pictures. An encoder that the module leaves open still shows, by what FFmpeg has
// allocated for it.
KAVRIN_EXPORT const char* __lsan_default_suppressions() {
  // The anchors tie the last pattern to the whole function name, while the other two match any
  // part of a name.
  return "leak:libx264.so\nleak:vorbis_encode_setup_init\nleak:^av_reallocp$";
}
KAVRIN_EXPORT const char* __lsan_default_options() { return "print_suppressions=0"; }
