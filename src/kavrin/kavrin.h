#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "encoders/vfw_codec_enum.h"
#include "kavrin/exporter.h"
#include "passes/pass.h"
#include "setup/output.h"
#include "varnebased/exception.h"

namespace Quenta {

enum class ExporterState : int32_t { Closed = 0, Opened = 1, Muxing = 2 };

// The exporter: it keeps the states and is the boundary, and leaves the work to the objects of an export.
// An operation that several of its interfaces share has one body, which serves them all.
class CFFAVExporter final : public IAVExporter,
                            public IEncodingMuxer,
                            public INoEncodingMuxer,
                            public CVFWCodecEnum,
                            public IMultiMuxer2 {
 public:
  const ExporterInfo* KAVRIN_CALL GetExporterInfo() override;
  void* KAVRIN_CALL GetInterface(const char* name) override;
  bool KAVRIN_CALL SetProfile(IProfile* profile) override;
  bool KAVRIN_CALL QueryReserved() override { return false; }
  bool KAVRIN_CALL Open(const char* fileName) override;
  bool KAVRIN_CALL OpenStream(VarneBased::IVarneStream* stream) override;
  const OutputInfo* KAVRIN_CALL GetOutputInfo() override;
  IEncodingMuxer* KAVRIN_CALL DoEncode() override;
  INoEncodingMuxer* KAVRIN_CALL DoMux() override;
  IMultiMuxer2* KAVRIN_CALL DoMultiEncode() override;
  void KAVRIN_CALL Close() override;
  void KAVRIN_CALL Release() override;

  bool KAVRIN_CALL SetEncodingPass(uint32_t count) override;
  bool KAVRIN_CALL SetEncodingThreads(uint32_t count) override;
  bool KAVRIN_CALL SetStreamExtraData(uint32_t stream, const uint8_t* data, uint32_t size) override;
  bool KAVRIN_CALL SetAudioCopyParams(uint32_t stream, const int32_t* values) override;
  bool KAVRIN_CALL GetStreamStatistics(uint32_t stream, int64_t* bytes, int32_t* elapsedMs) override;
  bool KAVRIN_CALL BeginWriting() override;
  bool KAVRIN_CALL EndWriting() override;

  bool KAVRIN_CALL WriteVideoFrame(uint32_t stream, IRawVideoFrame* picture) override;
  bool KAVRIN_CALL WriteAudio(uint32_t stream, IRawAudioFrame* block) override;
  bool KAVRIN_CALL WriteCompressedFrame(uint32_t stream, ICompressedFrame* frame) override;
  bool KAVRIN_CALL WriteFrame(uint32_t stream, bool compressed, MediaType type, void* frame) override;

 private:
  enum class Ending { Close, NextExport };

  // One export, from Open to Close. Each member needs those above it, and is destroyed before them.
  struct Export {
    VarneBased::CStreamKeeper ownedStream;
    std::optional<COutput> output;
    std::optional<CPacketSink> sink;  // from the header on
    std::optional<CPass> pass;        // the latest, also after its end
    uint32_t passCount = 1;
    uint32_t passesBegun = 0;
    bool writingBegan = false;  // a BeginWriting was let through, whether or not it then failed
    bool appleTv = false;       // the sound of stream n feeds stream n + 1 too, as the output was opened with it
    // A write was accepted since the latest BeginWriting that was let through. Streams may be written side by side.
    std::atomic<bool> tookFrames = false;

    // Gets out what the last pass accepted and writes the trailer, or raises to say that the file is incomplete. Before
    // another export opens, it raises only what the host has not been told yet.
    void Finish(Ending ending);
  };

  void OpenInternal(VarneBased::IVarneStream* hostStream, std::optional<std::string_view> fileName);
  std::optional<CBaseException> EndExport(Ending ending);
  void StartPass(Export& running);
  CFFAVExporter* StartMuxing(const char* refusal);
  // The boundary of a write: what it accepted, only the last pass can put in the file.
  template <typename Write>
  bool Take(const Write& write);

  Export& Muxing();
  OutputStream& Stream(size_t stream);
  CPass& RunningPass(size_t stream);

  VarneBased::CReleaseKeeper<IProfile> profile_;
  uint32_t threadCount_ = 1;
  ExporterState state_ = ExporterState::Closed;
  std::unique_ptr<Export> export_;  // null exactly when Closed
};

}  // namespace Quenta
