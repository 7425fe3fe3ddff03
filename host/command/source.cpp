/*
 * Answers questions about the opened container on behalf of every kind of source, and keeps the
 * first damage report. The mutex guards that report alone, so threads may report while another
 * asks.
 */
#include "host/command/source.h"

#include <algorithm>

#include "host/command/failure.h"

namespace Host {

AVStream* Source::Find(AVMediaType kind, int ordinal) {
  for (AVStream* stream : Streams()) {
    const bool coverArt = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    // The ordinal drops only at streams that pass the earlier tests, so ordinal 1 skips the first
    // match and returns the second. Cover art is never counted as video.
    if (stream->codecpar->codec_type == kind && !coverArt && ordinal-- == 0) return stream;
  }
  return nullptr;
}

AVRational Source::FrameRate(AVStream& stream) const {
  const AVRational rate = av_guess_frame_rate(format_.get(), &stream, nullptr);
  // An unknown rate becomes 25, so callers never divide by zero.
  return rate.num > 0 && rate.den > 0 ? rate : AVRational{25, 1};
}

int64_t Source::Duration() const { return std::max<int64_t>(ToTicks(format_->duration, {1, AV_TIME_BASE}), 0); }

bool Source::ClockMayJump() const {
  return format_->iformat != nullptr && (format_->iformat->flags & AVFMT_TS_DISCONT) != 0;
}

bool Source::HasPassedItsPackets(const AVStream& stream) const {
  // A container without an I/O context counts as seekable.
  const bool canSeek = format_->pb == nullptr || (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
  return !canSeek && avformat_index_get_entries_count(&stream) > 0;
}

void Source::ReportDamage(const std::string& what) {
  const std::lock_guard lock(mutex_);
  if (damage_.empty()) damage_ = what;
}

std::string Source::Damage() const {
  const std::lock_guard lock(mutex_);
  return damage_;
}

void Source::FailIfDamaged() const {
  const std::lock_guard lock(mutex_);
  if (!damage_.empty()) throw Failure(errIO, "The input is damaged, so the output is not complete: " + damage_);
}

}  // namespace Host
