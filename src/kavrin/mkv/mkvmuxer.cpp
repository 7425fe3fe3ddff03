/*
 * Registers two output formats whose callbacks drive a writer from a library that is loaded at run
 * time. The header callback creates the writer, adds the tracks and then the chapters, and writes
 * the header. Only after that does the state move into the context's priv_data, where the packet
 * callback uses it and from where the trailer callback takes it to finish the file.
 */
#include "mkv/mkvmuxer.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kavrin/matroska_muxer.h"
#include "kavrinlib2/format.h"
#include "mkv/block_payload.h"
#include "mkv/descriptions.h"
#include "quenta_srcutils/quenta_ccompressedframe.h"
#include "varnebased/exception.h"
#include "varnebased/res_keeper.h"
#include "varnebased/sysutils/modules.h"

namespace Quenta {

using namespace KavrinLib;
using namespace VarneBased;

namespace {

// What an export keeps from its header to its trailer.
struct MatroskaOutput : PrivateData {
  CReleaseKeeper<IMatroskaMuxer> writer;
  // Lent to MakeBlockPayload for each packet, and kept here so that its memory can serve the next
  // one.
  std::vector<uint8_t> scratch;
};

// `opaque` is the context's pb, or null for a writer loaded without a context. Such a writer must
// do no input or output, as this would dereference null.
AVIOContext& Io(void* opaque) { return *static_cast<AVIOContext*>(opaque); }

// A writer that the caller releases, or null. Without a context it is good for nothing but being released.
IMatroskaMuxer* LoadMatroskaMuxer(const AVFormatContext* context) {
  return Boundary(nullptr, [&]() -> IMatroskaMuxer* {
    const ModuleHandle library = load_library("Dorvel.dll");  // for the life of the process
    void* entry = library ? get_proc_address(library, "CreateMatroskaMuxer") : nullptr;
    if (!entry) return nullptr;

    // The lambdas capture nothing, so the stream reaches them through `opaque` alone.
    const MkvIoCallbacks callbacks{
        .seek = [](void* io, int64_t offset, int32_t whence) { return io_seek(Io(io), offset, whence); },
        .write = [](void* io, const uint8_t* data, int32_t size) { io_write(Io(io), std::span(data, size)); },
        .flush = [](void* io) { io_flush(Io(io)); },
        .opaque = context ? context->pb : nullptr};
    // The type comes from the declaration in the header. The compiler cannot check it against the
    // library, so the two must agree.
    return reinterpret_cast<decltype(&CreateMatroskaMuxer)>(entry)(&callbacks);
  });
}

// The writer gives no reason. Where the description recorded one, that is it: a track without its CodecPrivate would
// not play.
[[noreturn]] void RaiseRefusedTrack(const AVStream& stream, const MkvTrackInfo& track) {
  // Returns only when no error is recorded; the general messages below are for that case.
  RaiseRecordedError();
  const std::string number = std::to_string(stream.index);
  const std::string_view id = track.codecId ? track.codecId : "";
  if (id.empty()) Raise(errUnexpected, "The Matroska formats have no codec id for track " + number);
  Raise(errUnexpected, "The Matroska writer refused track " + number + " (" + std::string(id) + ")");
}

// Tracks are added in the order of the streams and none is left out, because mkv_write_packet
// names a track by its stream index. One vector serves all of them, so a record's CodecPrivate is
// good only until the next DescribeTrack.
void AddTracks(AVFormatContext& context, IMatroskaMuxer& writer) {
  std::vector<uint8_t> codecPrivate;
  for (AVStream& stream : context.streams) {
    ClearError();  // so that what the description records is its own
    const MkvTrackInfo track = DescribeTrack(stream, codecPrivate);
    if (!writer.AddTrack(&track)) RaiseRefusedTrack(stream, track);
    // The writer gets packet times unconverted, so the stream's time base has to be the
    // millisecond from here on.
    set_pts_info(stream, kMilliseconds);
  }
}

bool AddChapters(const AVFormatContext& context, IMatroskaMuxer& writer) {
  for (const AVChapter& chapter : context.chapters) {
    const MkvChapterInfo info = DescribeChapter(chapter);
    if (!writer.AddChapter(&info)) return false;
  }
  return true;
}

int mkv_write_header(AVFormatContext& context) {
  // Held locally until the header is written: an early return or an exception then releases the
  // writer and leaves priv_data as it was.
  auto output = std::make_unique<MatroskaOutput>();
  output->writer.Reset(LoadMatroskaMuxer(&context));
  if (!output->writer) return -1;

  IMatroskaMuxer& writer = *output->writer.Get();
  // Both formats share this callback and only the name tells them apart, so the text must match
  // that of kWebMFormat.
  if (std::string_view(context.oformat->name) == "webm") writer.SetWebM(1);
  AddTracks(context, writer);
  if (!AddChapters(context, writer) || !writer.WriteHeader()) return -1;
  context.priv_data = std::move(output);
  return 0;
}

int mkv_write_packet(AVFormatContext& context, const AVPacket& packet) {
  return Boundary(-1, [&] {
    // The cast holds because mkv_write_header puts nothing but a MatroskaOutput there.
    auto& output = static_cast<MatroskaOutput&>(Require(context.priv_data.get()));
    const AVCodecContext& codec = context.streams.at(packet.stream_index).codec;
    const std::span payload = MakeBlockPayload(codec, std::span(packet.data, packet.size), output.scratch);
    // A packet without a usable payload fails here and never reaches the writer as an empty frame.
    if (payload.empty()) return -1;

    // The frame lives on the stack and borrows its bytes, so it must not free them.
    CCompressedFrame frame(/*autoDelete=*/false);
    frame.SetData(const_cast<uint8_t*>(payload.data()));  // the writer only reads
    frame.SetSize(static_cast<uint32_t>(payload.size()));
    frame.SetKeyFrame(packet.flags != 0);
    frame.SetTimestamps(packet.pts, packet.dts);
    return output.writer->WriteFrame(packet.stream_index, &frame, packet.duration, packet.convergence_duration) ? 0
                                                                                                                : -1;
  });
}

int mkv_write_trailer(AVFormatContext& context) {
  // Moved out first, so that the writer is released on return whether or not Finish succeeds.
  // Without a written header there is nothing to finish, and the result is 0.
  const std::unique_ptr<PrivateData> output = std::move(context.priv_data);
  return !output || static_cast<MatroskaOutput&>(*output).writer->Finish() ? 0 : -1;
}

constexpr AVOutputFormat WithCallbacks(AVOutputFormat format) {
  format.write_header = mkv_write_header;
  format.write_packet = mkv_write_packet;
  format.write_trailer = mkv_write_trailer;
  // A global header makes encoders put their parameter sets into the extradata, from which the
  // CodecPrivate is built, and not only into the packets.
  format.flags = AVFMT_GLOBALHEADER | AVFMT_VARIABLE_FPS | AVFMT_EQUAL_DTS;
  return format;
}

// The two codecs are defaults for a caller that names none, not a limit on what the format can
// hold.
constexpr AVOutputFormat kMatroskaFormat = WithCallbacks({.name = "lib_matroska",
                                                          .long_name = "Matroska file format",
                                                          .mime_type = "video/x-matroska",
                                                          .extensions = "mkv",
                                                          .audio_codec = CodecID::Mp2,
                                                          .video_codec = CodecID::Mpeg4});

constexpr AVOutputFormat kWebMFormat = WithCallbacks({.name = "webm",
                                                      .long_name = "WebM file format",
                                                      .mime_type = "video/webm",
                                                      .extensions = "webm",
                                                      .audio_codec = CodecID::Vorbis,
                                                      .video_codec = CodecID::Vp8});

}  // namespace

void RegisterMatroskaFormats() {
  // A trial: the temporary keeper releases this writer at once, but the library stays loaded for
  // the exports to come.
  if (!CReleaseKeeper<IMatroskaMuxer>(LoadMatroskaMuxer(nullptr))) return;
  register_output_format(kMatroskaFormat);
  register_output_format(kWebMFormat);
}

}  // namespace Quenta
