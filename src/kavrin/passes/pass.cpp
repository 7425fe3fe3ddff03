/*
 * Builds one writer per stream and hands it out by stream index, checked for its kind. End drains
 * the writers, then flushes the sink if one is connected.
 */
#include "passes/pass.h"

#include "varnebased/exception.h"

namespace Quenta {
namespace {

using KavrinLib::AVMediaType;

std::unique_ptr<CStreamWriter> MakeWriter(const COutput& output, OutputStream& stream, const PassSettings& pass) {
  // Tested before the media type, or a copied video stream would get an encoding writer.
  if (stream.copied) return std::make_unique<CStreamWriter>(stream, pass);
  if (stream.Is(AVMediaType::Video)) return std::make_unique<CVideoWriter>(stream, pass);
  if (stream.Is(AVMediaType::Audio)) return std::make_unique<CAudioWriter>(stream, pass);
  return std::make_unique<CSubtitleWriter>(stream, pass, output.SubtitleTarget());
}

template <typename Writer>
Writer& As(CStreamWriter& writer) {
  // The pointer form of the cast yields null on a mismatch, which becomes the host's error.
  auto* kind = dynamic_cast<Writer*>(&writer);
  if (!kind) Raise(errBadParam, kBadStreamIndex);
  return *kind;
}

}  // namespace

CPass::CPass(COutput& output, const PassSettings& settings) : settings_(settings) {
  for (OutputStream& stream : output.Streams()) writers_.push_back(MakeWriter(output, stream, settings_));
}

CStreamWriter& CPass::Copied(size_t stream) const {
  CStreamWriter& writer = Stream(stream);
  // As would not do here, since every writer is a CStreamWriter.
  if (dynamic_cast<CEncodingWriter*>(&writer)) Raise(errBadParam, kBadStreamIndex);
  return writer;
}

CVideoWriter& CPass::Video(size_t stream) const { return As<CVideoWriter>(Stream(stream)); }
CAudioWriter& CPass::Audio(size_t stream) const { return As<CAudioWriter>(Stream(stream)); }
CSubtitleWriter& CPass::Subtitles(size_t stream) const { return As<CSubtitleWriter>(Stream(stream)); }

void CPass::End() {
  if (!ended_) {
    for (const auto& writer : writers_) writer->Drain();
  }
  // Comes after the drains, whose packets it has to push out. Once a pass has ended, another call
  // does only this.
  if (settings_.sink) settings_.sink->Flush();
  ended_ = true;
}

}  // namespace Quenta
