// The codec library's containers: those of the installed FFmpeg, and those that the module registers.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kavrinlib2/codec.h"
#include "kavrinlib2/io.h"

namespace KavrinLib {

inline constexpr int AV_PKT_FLAG_KEY = 1;

inline constexpr uint32_t AVFMT_GLOBALHEADER = 0x40;
inline constexpr uint32_t AVFMT_VARIABLE_FPS = 0x400;
inline constexpr uint32_t AVFMT_EQUAL_DTS = 0x08000000;   // a stream's packets may share a dts
inline constexpr uint32_t AVFMT_ONE_STREAM = 0x10000000;  // the file is the bytes of one stream
inline constexpr uint32_t AVFMT_EMPTY_CUES = 0x20000000;  // a subtitle packet without bytes is a cue of its own
inline constexpr uint32_t AVFMT_AS_GIVEN = 0x40000000;    // each stream is a file of its own, written as it comes

// Times are in the stream's time base.
struct AVPacket {
  int64_t pts = AV_NOPTS_VALUE;
  int64_t dts = AV_NOPTS_VALUE;
  const uint8_t* data = nullptr;  // borrowed, unless `storage` holds it
  int size = 0;
  int stream_index = 0;
  int flags = 0;
  int duration = 0;
  int64_t convergence_duration = 0;  // a subtitle's display time, in milliseconds
  std::shared_ptr<const void> storage;

  // A filler says that its stream has nothing before its dts. It reaches no file.
  bool IsFiller() const { return data == nullptr && size == 0; }
};

// The packet with a payload that lives as long as it does, followed by zero bytes. It is copied at most once.
AVPacket ClonePacket(const AVPacket& packet);

// The most memory that packets take up while they wait for a stream that has none to give.
inline constexpr size_t kMaxQueuedBytes = size_t{64} << 20;
// What a queued packet counts against that limit.
size_t queued_size(const AVPacket& packet);

using AVDictionary = std::map<std::string, std::string, std::less<>>;

void dict_set(AVDictionary& dictionary, std::string_view key, std::string_view value);
// Null when absent.
const char* dict_get(const AVDictionary& dictionary, std::string_view key);

struct AVStream {
  int index = 0;
  int id = 0;
  AVCodecContext codec;
  AVRational time_base{1, 90'000};  // final once the header is written
  AVRational sample_aspect_ratio;
  int disposition = 0;  // bit 0: the default stream of its kind
  AVDictionary metadata;
};

struct AVChapter {
  int id = 0;
  AVRational time_base;
  int64_t start = 0;
  int64_t end = 0;
  AVDictionary metadata;
};

struct AVFormatContext;

// A container. The callbacks are those of a registered format, and give 0 or -1.
struct AVOutputFormat {
  const char* name = nullptr;
  const char* long_name = nullptr;
  const char* mime_type = nullptr;
  const char* extensions = nullptr;
  CodecID audio_codec = CodecID::None;
  CodecID video_codec = CodecID::None;
  // Makes the context's priv_data. What it throws reaches the caller of write_header.
  int (*write_header)(AVFormatContext& context) = nullptr;
  // Packets come interleaved by dts, with both times set and never empty. All streams are moved by the same amount
  // when the earliest pts would be negative, as that of an audio encoder's priming is. With AVFMT_AS_GIVEN, each packet
  // comes at once and with the times that the caller gave it.
  int (*write_packet)(AVFormatContext& context, const AVPacket& packet) = nullptr;
  int (*write_trailer)(AVFormatContext& context) = nullptr;
  uint32_t flags = 0;
};

class Multiplexer;

// One output. It is used by one thread at a time.
struct AVFormatContext {
  AVFormatContext();
  ~AVFormatContext();

  const AVOutputFormat* oformat = nullptr;
  AVIOContext* pb = nullptr;  // borrowed
  std::string filename;
  std::deque<AVStream> streams;  // a stream never moves
  std::vector<AVChapter> chapters;

  // 0 leaves each to the muxer. Times are in microseconds.
  int max_delay = 0;
  int preload = 0;
  int mux_rate = 0;
  int packet_size = 0;

  std::unique_ptr<PrivateData> priv_data;
  std::unique_ptr<Multiplexer> multiplexer;  // the library's own
};

// Keeps a pointer to the record. Registration ends before the first look-up.
void register_output_format(const AVOutputFormat& format);
// By short name, or null. A registered format wins.
const AVOutputFormat* guess_output_format(const char* name);

std::unique_ptr<AVFormatContext> alloc_format_context();
// Null when the output cannot have another stream.
AVStream* new_stream(AVFormatContext& context, int id);
void new_chapter(AVFormatContext& context, int id, AVRational timeBase, int64_t start, int64_t end,
                 std::string_view title);
void set_pts_info(AVStream& stream, AVRational timeBase);

// After all streams exist. Fails for a muxer that would write somewhere other than to `pb`.
int av_set_parameters(AVFormatContext& context);

// With the encoders open. It may be tried again after a failure.
int write_header(AVFormatContext& context);

// Takes a copy of the packet, and writes whatever is now due.
//
// A packet without a dts is the one that the stream's encoder has just given, and gets that encoder's true times and
// side data. A dts that fails to advance by a hair is nudged forward; one that is further back is refused. When the
// muxer or the output refuses a packet that was queued, every later call fails too.
int interleaved_write_frame(AVFormatContext& context, const AVPacket& packet);

// What interleaved_write_frame does first with a packet that has both times, on a stream whose last packet had
// `lastDts` (AV_NOPTS_VALUE before the first): it nudges the dts forward, or returns false for a packet that it would
// refuse. A caller that queues packets of its own learns so before it takes one. A caller's packet without a pts is
// given its dts as pts.
bool fit_packet_times(const AVFormatContext& context, int64_t lastDts, AVPacket& packet);

// Writes every queued packet and flushes the output.
int flush_packets(AVFormatContext& context);

// Flushes first. It fails if anything was lost since the header.
int write_trailer(AVFormatContext& context);

}  // namespace KavrinLib
