#include <optional>
#include <utility>

#include "quenta/audio_filter.h"
#include "quenta/quenta.h"

namespace Quenta {
namespace {

// A small block at a low rate can ask for a result of any size.
constexpr uint64_t kMaxResultBytes = 512 << 20;

// A block of the host's, checked.
struct Input {
  AudioType type;
  const uint8_t* samples;
  int32_t count;
};

std::optional<Input> ReadBlock(IRawAudioFrame& block) {
  uint32_t bytes = 0;
  const Input input{{block.GetSampleFormat(), block.GetSampleRate(), block.GetChannels(), block.GetChannelLayout()},
                    block.GetBuffer(0, &bytes),
                    block.GetSampleCount()};
  if (!input.samples) bytes = 0;
  if (!input.type.IsValid() || input.count < 0) return std::nullopt;
  if (bytes / input.type.FrameBytes() < static_cast<size_t>(input.count)) return std::nullopt;
  return input;
}

class CAudioBlock final : public IRawAudioFrame {
 public:
  explicit CAudioBlock(const AudioType& type) : type_(type) {}

  SampleFormat KAVRIN_CALL GetSampleFormat() override { return type_.format; }
  int32_t KAVRIN_CALL GetSampleRate() override { return type_.rate; }
  int32_t KAVRIN_CALL GetChannels() override { return type_.channels; }
  uint64_t KAVRIN_CALL GetChannelLayout() override { return type_.layout; }
  int32_t KAVRIN_CALL GetSampleCount() override { return count_; }
  int64_t KAVRIN_CALL GetTimestamp() override { return timestamp_; }

  uint8_t* KAVRIN_CALL GetBuffer(uint32_t plane, uint32_t* bytes) override {
    *bytes = plane == 0 ? static_cast<uint32_t>(count_ * type_.FrameBytes()) : 0;
    return plane == 0 ? samples_ : nullptr;
  }

  const AudioType& GetType() const { return type_; }

  // Empties the block. False when it may not grow to `capacity` samples.
  bool Begin(int64_t capacity, int64_t timestamp) {
    const uint64_t bytes = static_cast<uint64_t>(capacity) * type_.FrameBytes();
    if (bytes > kMaxResultBytes) return false;
    samples_ = buffer_.Reserve(bytes);
    count_ = 0;
    timestamp_ = timestamp;
    return true;
  }

  uint8_t* GetEnd() { return samples_ + count_ * type_.FrameBytes(); }

  // Takes in what a filter wrote at the end. False for a filter's failure.
  bool Extend(int64_t count) {
    if (count < 0) return false;
    count_ += static_cast<int32_t>(count);
    return true;
  }

 private:
  AudioType type_;
  CBuffer buffer_;
  uint8_t* samples_ = nullptr;
  int32_t count_ = 0;
  int64_t timestamp_ = kNoTime;
};

class CAudioResampler final : public IAudioResampler {
 public:
  explicit CAudioResampler(const AudioType& target) : result_(target) {}

  void KAVRIN_CALL Release() override { delete this; }

  IRawAudioFrame* KAVRIN_CALL Convert(IRawAudioFrame* block) override {
    CAudioBlock* result = NullWithoutMemory([&] { return (block ? Take(*block) : Finish()) ? &result_ : nullptr; });
    failed_ = !result;
    return result && result->GetSampleCount() > 0 ? result : nullptr;
  }

  bool KAVRIN_CALL HasFailed() override { return failed_; }

 private:
  // A block that is refused changes nothing: the sound goes on with the next one.
  bool Take(IRawAudioFrame& block) {
    const std::optional<Input> input = ReadBlock(block);
    if (!input) return false;
    if (input->count == 0) return result_.Begin(0, kNoTime);

    if (filter_ && filter_->GetSourceType() == input->type) {
      if (!result_.Begin(filter_->GetPending(input->count), block.GetTimestamp())) return false;
    } else {
      std::unique_ptr<CAudioFilter> next = CAudioFilter::Create(input->type, result_.GetType());
      if (!next || !result_.Begin(GetTail() + next->GetPending(input->count), block.GetTimestamp())) return false;
      if (!ReplaceFilter(std::move(next))) return false;
    }
    return result_.Extend(filter_->Convert(input->samples, input->count, result_.GetEnd()));
  }

  bool Finish() { return result_.Begin(GetTail(), kNoTime) && ReplaceFilter(nullptr); }

  int64_t GetTail() const { return filter_ ? filter_->GetPending() : 0; }

  // What the old filter still holds goes into the result.
  bool ReplaceFilter(std::unique_ptr<CAudioFilter> next) {
    const std::unique_ptr<CAudioFilter> old = std::exchange(filter_, std::move(next));
    return !old || result_.Extend(old->Drain(result_.GetEnd()));
  }

  std::unique_ptr<CAudioFilter> filter_;
  CAudioBlock result_;
  bool failed_ = false;
};

}  // namespace

IAudioResampler* CreateAudioResampler(SampleFormat format, int32_t sampleRate, int32_t channels, uint64_t layout) {
  const AudioType target{format, sampleRate, channels, layout};
  return target.IsValid() ? new (std::nothrow) CAudioResampler(target) : nullptr;
}

}  // namespace Quenta
