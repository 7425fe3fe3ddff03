// A written file as a player sees it, through FFmpeg's demuxers and decoders. Times are in seconds unless they say.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/pictures.h"
#include "support/sound.h"

namespace Testing {

using Tags = std::map<std::string, std::string>;

struct StoredPacket {
  Bytes data;
  int64_t pts = Quenta::kNoTime;  // these three in units of 100 ns, as the exporter takes them
  int64_t dts = Quenta::kNoTime;
  int64_t duration = 0;
  bool keyFrame = false;
  int64_t position = -1;  // in the file

  // It borrows `data`.
  Host::Packet Frame() const;
};

struct DecodedPicture : Image {
  double time = 0;
  char type = '?';  // 'I', 'P' or 'B'
  bool interlaced = false;
  bool topFieldFirst = false;
};

struct DecodedSubtitle {
  struct Bitmap {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // ARGB
  };

  double start = 0;
  double end = 0;
  std::string text;  // a line break reads "\N"
  std::vector<Bitmap> bitmaps;
};

struct Stream {
  Quenta::MediaType kind = Quenta::MediaType::None;
  std::string codec;  // FFmpeg's name: "h264", "aac", "dvd_subtitle"
  std::string fourcc;
  Tags tags;  // "language" among them
  Bytes extraData;
  int profile = 0;
  int level = 0;
  int64_t bitRate = 0;  // as the file declares it
  std::vector<StoredPacket> packets;

  int width = 0;
  int height = 0;
  std::string pixelFormat;
  double frameRate = 0;
  std::pair<int, int> sampleAspect;
  std::vector<DecodedPicture> pictures;

  int frameSize = 0;
  int blockAlign = 0;
  Sound sound;            // its rate and channels are known even without decoding
  double soundStart = 0;  // the time of its first sample

  std::vector<DecodedSubtitle> subtitles;

  // The sum of the packets' sizes.
  int64_t PayloadBytes() const;
  // NumberOf each picture.
  std::vector<int> PictureNumbers() const;
};

struct Chapter {
  double start = 0;
  double end = 0;
  std::string title;
};

struct MediaFile {
  std::string format;  // the demuxer's name: "avi", "matroska,webm"
  double duration = 0;
  Tags tags;
  std::vector<Chapter> chapters;
  std::vector<Stream> streams;

  // The n-th stream of a kind. They throw if there is none.
  const Stream& Video(int n = 0) const { return Find(Quenta::MediaType::Video, n); }
  const Stream& Audio(int n = 0) const { return Find(Quenta::MediaType::Audio, n); }
  const Stream& Subtitles(int n = 0) const { return Find(Quenta::MediaType::Subtitle, n); }
  const Stream& Find(Quenta::MediaType kind, int n) const;
};

enum class Depth { Packets, Decoded };

// Throws if the file does not open, or if the demuxer or a decoder reports damage.
MediaFile ReadMedia(const std::string& file, Depth depth = Depth::Decoded);

}  // namespace Testing
