/*
 * Takes an output from its first stream to its trailer. write_header picks a container, which
 * calls either the format's own functions or an FFmpeg muxer, and sets context.multiplexer once
 * the header is out. Packets, flushes and the trailer go through that multiplexer and give -1
 * without it, while new_stream refuses to add a stream as long as it exists.
 */
#include <algorithm>
#include <cstring>

#include "kavrinlib2/detail/multiplexer.h"

namespace KavrinLib {
namespace {

constexpr size_t kMaxStreams = 1000;

// Roughly what the records around a payload take, so that a flood of tiny packets is bounded too.
constexpr size_t kPacketOverhead = 256;

class RegisteredContainer final : public Container {
 public:
  explicit RegisteredContainer(AVFormatContext& context) : context_(context) {}
  // Runs after a failed WriteHeader too, because write_header then drops the container, so what a
  // muxer left in priv_data does not outlive it.
  ~RegisteredContainer() override { context_.priv_data.reset(); }

  bool WriteHeader() override { return context_.oformat->write_header(context_) >= 0; }

  bool WritePacket(const QueuedPacket& queued) override {
    // An empty packet is dropped and still counts as written, unless the format's flags ask for
    // empty cues.
    const bool skipped = queued.packet.size == 0 && !(context_.oformat->flags & AVFMT_EMPTY_CUES);
    return skipped || context_.oformat->write_packet(context_, queued.packet) >= 0;
  }

  bool WriteTrailer() override { return context_.oformat->write_trailer(context_) >= 0; }
  Floor TimeFloor() const override { return Floor::Pts; }

 private:
  AVFormatContext& context_;
};

bool IsRegistered(const AVOutputFormat& format) { return format.write_header != nullptr; }

int ToResult(bool succeeded) { return succeeded ? 0 : -1; }

}  // namespace

// Gives the copy a payload of its own when the packet merely points at its data. A packet that has
// storage, or no data, is copied as it stands.
AVPacket ClonePacket(const AVPacket& packet) {
  AVPacket clone = packet;
  if (packet.storage || !packet.data) return clone;

  // FFmpeg's parsers read a little past the end of a payload, and expect zeros there.
  const auto size = static_cast<size_t>(packet.size);
  auto payload = std::make_shared_for_overwrite<uint8_t[]>(size + AV_INPUT_BUFFER_PADDING_SIZE);
  std::memcpy(payload.get(), packet.data, size);
  std::memset(payload.get() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  clone.data = payload.get();
  clone.storage = std::move(payload);
  return clone;
}

// Interleaver adds this in Push and subtracts it in Pop, so the size must not change in between. A
// packet of 100 bytes counts as 356.
size_t queued_size(const AVPacket& packet) { return packet.size + kPacketOverhead; }

void dict_set(AVDictionary& dictionary, std::string_view key, std::string_view value) {
  dictionary.insert_or_assign(std::string(key), value);
}

// Null if the key is missing. The text belongs to the dictionary, so overwriting or erasing the
// entry can invalidate the pointer.
const char* dict_get(const AVDictionary& dictionary, std::string_view key) {
  const auto entry = dictionary.find(key);
  return entry == dictionary.end() ? nullptr : entry->second.c_str();
}

AVFormatContext::AVFormatContext() = default;
AVFormatContext::~AVFormatContext() = default;

std::unique_ptr<AVFormatContext> alloc_format_context() { return std::make_unique<AVFormatContext>(); }

AVStream* new_stream(AVFormatContext& context, int id) {
  const bool oneStream = context.oformat && (context.oformat->flags & AVFMT_ONE_STREAM);
  // A one-stream format refuses its second stream. While no oformat is set, the limit is
  // kMaxStreams.
  if (context.multiplexer || context.streams.size() >= (oneStream ? 1 : kMaxStreams)) return nullptr;
  AVStream& stream = context.streams.emplace_back();
  stream.index = static_cast<int>(context.streams.size()) - 1;
  stream.id = id;
  return &stream;
}

void new_chapter(AVFormatContext& context, int id, AVRational timeBase, int64_t start, int64_t end,
                 std::string_view title) {
  // Muxers that store a chapter's length would silently drop one that ends before it starts.
  context.chapters.push_back({.id = id, .time_base = timeBase, .start = start, .end = std::max(start, end)});
  dict_set(context.chapters.back().metadata, "title", title);
}

void set_pts_info(AVStream& stream, AVRational timeBase) { stream.time_base = timeBase; }

int av_set_parameters(AVFormatContext& context) {
  return ToResult(context.oformat && context.pb &&
                  (IsRegistered(*context.oformat) || FindFFmpegMuxer(*context.oformat)));
}

int write_header(AVFormatContext& context) {
  const auto isPossible = [](const AVStream& stream) { return has_possible_shape(stream.codec); };
  if (context.multiplexer || av_set_parameters(context) < 0 || !std::ranges::all_of(context.streams, isPossible)) {
    return -1;
  }
  // An earlier attempt may have got part of the way.
  if (io_seek(*context.pb, 0, SEEK_CUR) != 0 && io_seek(*context.pb, 0, SEEK_SET) != 0) return -1;

  std::unique_ptr<Container> container =
      IsRegistered(*context.oformat) ? std::make_unique<RegisteredContainer>(context) : MakeFFmpegContainer(context);
  // io_failed catches a failed write that the container did not report. The multiplexer stays
  // unset on either failure, so packets are still refused.
  if (!container->WriteHeader() || io_failed(*context.pb)) return -1;
  context.multiplexer = std::make_unique<Multiplexer>(context, std::move(container));
  return 0;
}

int interleaved_write_frame(AVFormatContext& context, const AVPacket& packet) {
  return ToResult(context.multiplexer && context.multiplexer->Write(packet));
}

int flush_packets(AVFormatContext& context) { return ToResult(context.multiplexer && context.multiplexer->Flush()); }

int write_trailer(AVFormatContext& context) {
  // Moved out first, so that it is destroyed on return even when Finish fails, and a second call
  // gives -1.
  const std::unique_ptr<Multiplexer> multiplexer = std::move(context.multiplexer);
  return ToResult(multiplexer && multiplexer->Finish());
}

}  // namespace KavrinLib
