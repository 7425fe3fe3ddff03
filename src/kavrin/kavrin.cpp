// The module's entries, and the exporter's states.
#include "kavrin.h"

#include <algorithm>

#include "common/fflibrary.h"
#include "encoders/encoders.h"
#include "kavrin/video_encoder.h"
#include "mkv/mkvmuxer.h"
#include "nvidia/cudaencoder.h"
#include "passes/packet_writer.h"
#include "setup/ext_params.h"
#include "subtitileenc/registration.h"
#include "varnebased/varne_base_streams.h"

namespace Quenta {
namespace {

using VarneBased::IVarneStream;

constexpr uint32_t kMaxPasses = 2;
constexpr uint32_t kMaxThreads = 8;

constexpr const char* kCallDoEncode = "Please call DoEncode before encoding";
constexpr const char* kCallBeginWriting = "Please call BeginWriting before write any data";
constexpr const char* kCloseBeforeDoEncode = "Please close the exporter before DoEncode";
constexpr const char* kIncomplete = "The export ended before its last pass was written";

// All that the module adds to the codec library, in this order. Whatever needs a library that is not there is left out,
// and is then unknown by name.
void RegisterOwnCodecsAndFormats() {
  RegisterVfwCodecs();         // "vp6", "vp6a", "vp6f", "vfw"
  RegisterCudaCodec();         // "cuda_h264"
  RegisterMatroskaFormats();   // "lib_matroska", "webm"
  RegisterExternalEncoders();  // "wmf_wmv3", "wmf_vc1", "ati_h264"
  RegisterSubtitleCodecs();    // "text", "srt_varne", "dvdsub_ex"
}

const CFFLibrary g_ffLibrary(RegisterOwnCodecsAndFormats);

// The boundary of an operation whose result is whether it worked.
template <typename Body>
bool Attempt(const Body& body, SourceLocation where = SourceLocation::current()) {
  const auto succeed = [&] {
    body();
    return true;
  };
  return Boundary(false, succeed, where);
}

void Report(const std::optional<CBaseException>& failure) {
  if (failure) GetVarneException()->Assign(&*failure);
}

// Runs each step, whatever the one before did, and gives the first failure.
template <typename... Steps>
std::optional<CBaseException> RunAll(const Steps&... steps) {
  std::optional<CBaseException> failure;
  const auto run = [&](const auto& step) {
    if (!Attempt(step) && !failure) failure.emplace(*GetVarneException());
  };
  (run(steps), ...);
  return failure;
}

}  // namespace

const ExporterInfo* CFFAVExporter::GetExporterInfo() {
  static constexpr ExporterInfo kInfo{sizeof(ExporterInfo), "Kavrin2", 0x01000000, 3};
  return &kInfo;
}

void* CFFAVExporter::GetInterface(const char* name) {
  return Boundary(nullptr, [&]() -> void* {
    if (std::string_view(&Require(name)) != "IVFWCodecEnum") Raise(errNotSupported, name);
    return static_cast<IVFWCodecEnum*>(this);
  });
}

bool CFFAVExporter::SetProfile(IProfile* profile) {
  return Attempt([&] {
    profile_.Reset(&Require(Require(profile).Clone()));
    IVideoParam* video = profile_->GetVideoParam();
    if (video && TextOf(video->GetCodec()) == "cuda_h264" && !ProbeCudaEncoder()) video->SetCodec("h264");
  });
}

bool CFFAVExporter::Open(const char* fileName) {
  return Attempt([&] { OpenInternal(nullptr, &Require(fileName)); });
}

bool CFFAVExporter::OpenStream(IVarneStream* stream) {
  return Attempt([&] { OpenInternal(&Require(stream), std::nullopt); });
}

// Over the host's stream, or else over a new file. When the export that it ends lost what the host was not told of, it
// opens nothing, so that the host cannot take the new export's success for the old one's.
void CFFAVExporter::OpenInternal(IVarneStream* hostStream, std::optional<std::string_view> fileName) {
  if (const std::optional<CBaseException> earlierFailure = EndExport(Ending::NextExport)) throw *earlierFailure;

  auto next = std::make_unique<Export>();
  if (fileName) next->ownedStream.Reset(new VarneBased::CFileStream(*fileName, VarneBased::fmCreate));
  if (!profile_) Raise(errWrongState, "Profile has not set");
  next->output.emplace(*profile_.Get(), fileName ? *next->ownedStream.Get() : *hostStream, fileName);
  next->appleTv = IsAppleTvProfile(*profile_.Get());

  export_ = std::move(next);
  state_ = ExporterState::Opened;
}

const OutputInfo* CFFAVExporter::GetOutputInfo() {
  return Boundary(nullptr, [&] {
    if (!export_) Raise(errWrongState, "Please call Open first");
    return &export_->output->Info();
  });
}

IEncodingMuxer* CFFAVExporter::DoEncode() { return StartMuxing(kCloseBeforeDoEncode); }
INoEncodingMuxer* CFFAVExporter::DoMux() { return StartMuxing("Please close the exporter before DoMux"); }
IMultiMuxer2* CFFAVExporter::DoMultiEncode() { return StartMuxing(kCloseBeforeDoEncode); }

CFFAVExporter* CFFAVExporter::StartMuxing(const char* refusal) {
  return Boundary(nullptr, [&] {
    if (state_ != ExporterState::Opened) Raise(errWrongState, refusal);
    state_ = ExporterState::Muxing;
    return this;
  });
}

void CFFAVExporter::Close() { Report(EndExport(Ending::Close)); }

// Gives the first thing that went wrong. It is kept aside because closing or creating a file clears the thread's
// record.
std::optional<CBaseException> CFFAVExporter::EndExport(Ending ending) {
  const std::unique_ptr<Export> ended = std::move(export_);
  state_ = ExporterState::Closed;
  if (!ended) return std::nullopt;

  std::optional<CBaseException> failure = RunAll([&] { ended->Finish(ending); });
  const IVarneException& record = *GetVarneException();
  ended->pass.reset();
  ended->sink.reset();
  ended->output.reset();
  if (ended->ownedStream) {
    ended->ownedStream.Reset();
    if (!failure && record.GetCode() != 0) failure.emplace(record);
  }
  return failure;
}

void CFFAVExporter::Export::Finish(Ending ending) {
  if (!sink) {
    // The BeginWriting that could not write the header, or that failed before it, has said so itself. What a first pass
    // took after it is what nothing has told of.
    if (ending == Ending::NextExport) {
      if (tookFrames) Raise(errWrongState, kIncomplete);
      return;
    }
    // Bytes that a header lost are the first thing that went wrong.
    if (output && output->LostBytes()) RaiseOutputError();
    if (writingBegan) Raise(errWrongState, kIncomplete);
    return;
  }
  // The trailer is written even when the last packets could not be: it is what makes the earlier ones playable.
  const auto drain = [&] {
    if (pass && !pass->HasEnded()) pass->End();
  };
  if (auto failure = RunAll(drain, [&] { sink->Finish(); })) throw *failure;
}

void CFFAVExporter::Release() {
  Close();
  delete this;
}

bool CFFAVExporter::SetEncodingPass(uint32_t count) {
  return Attempt([&] {
    if (Muxing().passesBegun != 0) Raise(errWrongState, kCallDoEncode);
    if (count > kMaxPasses) Raise(errBadParam, "Bad encoding pass number");
    export_->passCount = std::max(count, 1U);
  });
}

bool CFFAVExporter::SetEncodingThreads(uint32_t count) {
  return Attempt([&] {
    Muxing();
    if (count == 0) Raise(errBadParam, "Number of encoding threads is invalid");
    threadCount_ = std::min(count, kMaxThreads);
  });
}

bool CFFAVExporter::SetStreamExtraData(uint32_t stream, const uint8_t* data, uint32_t size) {
  return Attempt([&] { Stream(stream).Codec().extradata.assign(data, data ? data + size : data); });
}

bool CFFAVExporter::SetAudioCopyParams(uint32_t stream, const int32_t* values) {
  return Attempt([&] {
    KavrinLib::AVCodecContext& context = Stream(stream).Codec();
    Require(values);
    ApplyAudioCopyParams(context, values[0], values[1]);
  });
}

bool CFFAVExporter::GetStreamStatistics(uint32_t stream, int64_t* bytes, int32_t* elapsedMs) {
  return Attempt([&] {
    if (state_ != ExporterState::Muxing) Raise(errWrongState, kCallBeginWriting);
    Stream(stream);
    if (!export_->pass) Raise(errBadParam, kBadStreamIndex);
    const CStreamStatistics& statistics = export_->pass->Stream(stream).Statistics();
    if (bytes) *bytes = statistics.Bytes();
    if (elapsedMs) *elapsedMs = statistics.ElapsedMs();
  });
}

bool CFFAVExporter::BeginWriting() {
  return Attempt([&] {
    Export& running = Muxing();
    if (running.passesBegun == running.passCount) Raise(errWrongState, kCallDoEncode);
    running.writingBegan = true;
    running.tookFrames = false;
    const VarneBased::CCriticalSectionGuard guard(CFFLibrary::GetLock());
    StartPass(running);
    ++running.passesBegun;
  });
}

// The first of two passes is ended first, so that its statistics are whole.
void CFFAVExporter::StartPass(Export& running) {
  if (running.pass && !running.pass->HasEnded()) running.pass->End();
  running.pass.reset();

  const PassKind ofTwo = running.passesBegun == 0 ? PassKind::First : PassKind::Second;
  CPass& pass = running.pass.emplace(*running.output,
                                     PassSettings{running.passCount == 1 ? PassKind::Only : ofTwo, threadCount_});
  if (pass.Kind() == PassKind::First) return;
  try {
    // After the encoders have opened, whose extradata the header carries.
    pass.Connect(running.sink.emplace(*running.output));
  } catch (...) {
    running.pass.reset();
    throw;
  }
}

bool CFFAVExporter::EndWriting() {
  return Attempt([&] {
    if (!Muxing().pass) Raise(errWrongState, kCallBeginWriting);
    export_->pass->End();
  });
}

template <typename Write>
bool CFFAVExporter::Take(const Write& write) {
  return Attempt([&] {
    write();
    export_->tookFrames = true;
  });
}

bool CFFAVExporter::WriteVideoFrame(uint32_t stream, IRawVideoFrame* picture) {
  return Take([&] { RunningPass(stream).Video(stream).Write(picture); });
}

bool CFFAVExporter::WriteAudio(uint32_t stream, IRawAudioFrame* block) {
  const auto write = [&](size_t index) {
    return Take([&] {
      IRawAudioFrame& samples = Require(block);
      RunningPass(index).Audio(index).WriteAudioSamples(samples);
    });
  };
  const bool written = write(stream);
  return (!(export_ && export_->appleTv) || write(size_t{stream} + 1)) && written;
}

bool CFFAVExporter::WriteCompressedFrame(uint32_t stream, ICompressedFrame* frame) {
  return Take([&] {
    ICompressedFrame& packet = Require(frame);
    RunningPass(stream).Copied(stream).WriteCompressed(packet, CStreamWriter::Route::Direct);
  });
}

bool CFFAVExporter::WriteFrame(uint32_t stream, bool compressed, MediaType type, void* frame) {
  return Take([&] {
    if (!frame) Raise(errBadPointer, kBadPointer);
    if (compressed) {
      RunningPass(stream).Copied(stream).WriteCompressed(*static_cast<ICompressedFrame*>(frame),
                                                         CStreamWriter::Route::Ordered);
    } else if (type == MediaType::Video) {
      RunningPass(stream).Video(stream).Write(static_cast<IRawVideoFrame*>(frame));
    } else if (type == MediaType::Audio) {
      RunningPass(stream).Audio(stream).WriteAudioSamples(*static_cast<IRawAudioFrame*>(frame));
    } else if (type == MediaType::Subtitle) {
      RunningPass(stream).Subtitles(stream).WriteSubtitleFrame(*static_cast<IRawSubTitleFrame*>(frame));
    } else {
      Stream(stream);
    }
  });
}

CFFAVExporter::Export& CFFAVExporter::Muxing() {
  if (state_ != ExporterState::Muxing) Raise(errWrongState, kCallDoEncode);
  return *export_;
}

OutputStream& CFFAVExporter::Stream(size_t stream) {
  if (!export_ || stream >= export_->output->Streams().size()) Raise(errBadParam, kBadStreamIndex);
  return export_->output->Streams()[stream];
}

// The pass that a frame for this stream goes into. Raises when there is no such stream, no pass, or no sound output.
CPass& CFFAVExporter::RunningPass(size_t stream) {
  if (export_) Stream(stream);
  if (!export_ || !export_->pass || export_->pass->HasEnded()) Raise(errWrongState, kCallBeginWriting);
  if (export_->sink) export_->sink->RequireSound();
  return *export_->pass;
}

}  // namespace Quenta

Quenta::IAVExporter* KAVRIN_CALL CreateExporter(uint32_t /*reserved*/) {
  ClearError();
  return Boundary(nullptr, []() -> Quenta::IAVExporter* { return new Quenta::CFFAVExporter; });
}

Quenta::IVideoEncoderEx* KAVRIN_CALL CreateVideoEncoder(uint32_t /*reserved*/, const char* name) {
  return Quenta::MakeVideoEncoder(name);
}
