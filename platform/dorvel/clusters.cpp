/*
 * Sorts blocks into clusters. Write closes the open cluster when the next block does not fit,
 * opens another if there is none, tells the cue index where the block will stand, and then writes
 * it as a simple block or as a group. The open cluster is the state kept between calls. The last
 * one stays open until CloseCluster, which must come before anything else is added to the segment.
 */
#include "clusters.h"

#include <matroska/KaxBlock.h>
#include <matroska/KaxCluster.h>
#include <matroska/KaxSemantic.h>

#include <algorithm>
#include <array>

#include "elements.h"

namespace Dorvel {

using namespace libmatroska;

namespace {

// The limits that Matroska recommends.
constexpr int64_t kMaxClusterMs = 5000;
constexpr uint64_t kMaxClusterBytes = 5'000'000;
// A place to seek to begins a cluster, unless the cluster is younger than this.
constexpr int64_t kMinClusterMs = 200;

constexpr uint8_t kKeyFrameFlag = 0x80;

// What stands in a block before its payload.
class CBlockHead {
 public:
  // A track number takes 1 to 5 bytes as an EBML number, so with 2 bytes of time and 1 of flags
  // the head fits into 8. Track 1 at -2 ms with the key flag gives 81 FF FE 80.
  CBlockHead(uint32_t trackNumber, int16_t relativeTime, uint8_t flags)
      : size_(CodedValueLength(trackNumber, CodedSizeLength(trackNumber, 0), bytes_.data())) {
    bytes_[size_++] = static_cast<uint8_t>(relativeTime >> 8);
    bytes_[size_++] = static_cast<uint8_t>(relativeTime);
    bytes_[size_++] = flags;
  }

  std::span<const uint8_t> Bytes() const { return {bytes_.data(), size_}; }

 private:
  std::array<uint8_t, 8> bytes_{};
  // Declared after bytes_, which must be initialised before the constructor writes the track
  // number into it.
  size_t size_;
};

void WriteBlock(COutput& output, const EbmlId& id, std::span<const uint8_t> head, std::span<const uint8_t> payload) {
  output.WriteElementHead(id, head.size() + payload.size());
  output.write(head.data(), head.size());
  output.write(payload.data(), payload.size());
}

void WriteSimpleBlock(COutput& output, const Block& block, int16_t relativeTime) {
  const CBlockHead head(block.trackNumber, relativeTime, block.key ? kKeyFrameFlag : 0);
  WriteBlock(output, EBML_ID(KaxSimpleBlock), head.Bytes(), block.payload);
}

// Only a group can hold a duration. As it refers to no other block, it is a key frame.
void WriteBlockGroup(COutput& output, const Block& block, int16_t relativeTime) {
  const CBlockHead head(block.trackNumber, relativeTime, 0);
  KaxBlockDuration duration;
  duration.SetValue(block.duration);

  // The group's size goes out before its children, so it is worked out here. A 4-byte head and 100
  // bytes of payload make 104, and 106 with the block's id and size.
  const uint64_t blockSize = head.Bytes().size() + block.payload.size();
  const uint64_t blockElementSize = EBML_ID(KaxBlock).GetLength() + CodedSizeLength(blockSize, 0) + blockSize;
  output.WriteElementHead(EBML_ID(KaxBlockGroup), blockElementSize + SizeInFile(duration));
  WriteBlock(output, EBML_ID(KaxBlock), head.Bytes(), block.payload);
  duration.Render(output);
}

}  // namespace

void CClusterWriter::Write(const Block& block) {
  const bool isCued = cues_.Wants(block);
  if (cluster_ && !Fits(*cluster_, block, isCued)) CloseCluster();
  if (!cluster_) cluster_ = OpenCluster(std::max<int64_t>(block.time, 0));

  // This must precede the writing of the block, while the file pointer still stands where its
  // element will begin.
  if (isCued) cues_.Add(block, cluster_->position, output_.getFilePointer() - cluster_->contentStart);
  // The cast loses nothing: Fits bounds the difference for an open cluster, and a new one begins
  // at the block's own time, or at 0 for a block that MakeBlock lets start no earlier than
  // INT16_MIN.
  const auto relativeTime = static_cast<int16_t>(block.time - cluster_->time);
  if (block.duration > 0) {
    WriteBlockGroup(output_, block, relativeTime);
  } else {
    WriteSimpleBlock(output_, block, relativeTime);
  }
}

void CClusterWriter::CloseCluster() {
  if (cluster_) output_.EndElement(cluster_->contentStart);
  cluster_.reset();
}

bool CClusterWriter::Fits(const Cluster& cluster, const Block& block, bool isCued) const {
  const bool isSeekTarget = isCued && block.type != Quenta::MkvTrackType::Subtitle;
  const int64_t relativeTime = block.time - cluster.time;
  // A cued picture 250 ms into a cluster starts a new one, while a cued subtitle there does not.
  // The size is tested without the coming block, so a cluster may pass the limit by that block.
  return relativeTime >= INT16_MIN && relativeTime < (isSeekTarget ? kMinClusterMs : kMaxClusterMs) &&
         output_.getFilePointer() - cluster.contentStart < kMaxClusterBytes;
}

CClusterWriter::Cluster CClusterWriter::OpenCluster(int64_t time) {
  // Cues point at the cluster's head, so its position is taken before BeginElement moves on to the
  // content.
  const uint64_t position = output_.getFilePointer();
  const uint64_t contentStart = output_.BeginElement(EBML_ID(KaxCluster));
  KaxClusterTimecode timecode;
  timecode.SetValue(time).Render(output_);
  return {time, position, contentStart};
}

}  // namespace Dorvel
