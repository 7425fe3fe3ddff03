/*
 * Replaces FFmpeg's process-wide log callback with one that sorts error lines by who sent them. A
 * demuxer's line goes straight to its source, while the lines of muxers and encoders wait in a
 * short list until TakeCodecComplaints empties it. FFmpeg calls back on whatever thread is
 * logging, so the list is touched only under the mutex.
 */
#include "host/command/codec_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "host/command/source.h"

namespace Host {
namespace {

// A failure follows the lines that tell why, and only the latest are worth showing.
constexpr size_t kComplaintsKept = 8;

std::mutex mutex;
std::deque<CodecComplaint> complaints;

template <typename T>
const T* SentBy(void* sender, const AVClass* kind) {
  // FFmpeg's logging objects begin with a pointer to their AVClass, so that pointer tells the type
  // before the cast.
  return sender != nullptr && *static_cast<const AVClass**>(sender) == kind ? static_cast<const T*>(sender) : nullptr;
}

void Keep(CodecComplaint complaint) {
  const std::lock_guard lock(mutex);
  complaints.push_back(std::move(complaint));
  // A ninth complaint pushes out the oldest.
  if (complaints.size() > kComplaintsKept) complaints.pop_front();
}

void Catch(void* sender, int level, const char* pattern, va_list arguments) {
  // FFmpeg's levels rise as the matter gets less serious, so this drops warnings and everything
  // milder.
  if (level > AV_LOG_ERROR) return;
  const auto* format = SentBy<AVFormatContext>(sender, avformat_get_class());
  const auto* codec = SentBy<AVCodecContext>(sender, avcodec_get_class());
  const bool demuxer = format != nullptr && format->iformat != nullptr && format->opaque != nullptr;
  const bool muxer = format != nullptr && format->oformat != nullptr;
  const bool encoder = codec != nullptr && codec->codec != nullptr && av_codec_is_encoder(codec->codec) != 0;
  if (!demuxer && !muxer && !encoder) return;

  char line[256];
  std::vsnprintf(line, sizeof line, pattern, arguments);
  // A longer message has been cut to 255 characters.
  std::string text(line, std::strcspn(line, "\n"));
  // Some demuxers skip a broken stretch, or stop at one, and tell only the log.
  if (demuxer) return static_cast<Source*>(format->opaque)->ReportDamage(text);
  if (muxer) return Keep({std::move(text), AVMEDIA_TYPE_UNKNOWN, 0, 0, {0, 1}});
  Keep({std::move(text), codec->codec_type, codec->sample_rate, codec->ch_layout.nb_channels, codec->time_base});
}

}  // namespace

void ReadCodecLog() { av_log_set_callback(Catch); }

std::vector<CodecComplaint> TakeCodecComplaints() {
  const std::lock_guard lock(mutex);
  std::vector<CodecComplaint> taken(complaints.begin(), complaints.end());
  complaints.clear();
  return taken;
}

}  // namespace Host
