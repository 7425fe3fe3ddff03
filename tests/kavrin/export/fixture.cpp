/*
 * Turns settings into the profile XML that the exporter is given, and takes a clip through an
 * export and back. The builders nest: the text from Video, Audio, Ext or MultiStream becomes the
 * elements of Profile, and that whole text goes to RoundTrip. Values are put between single quotes
 * just as they come, so they must hold none themselves, while the further attributes come as
 * complete name='value' pairs.
 */
#include "fixture.h"

#include <numeric>
#include <sstream>
#include <stdexcept>

namespace Testing {
namespace {

template <typename... Pieces>
std::string Join(const Pieces&... pieces) {
  // A stream writes a double with six significant digits, so a frame rate of 30000 / 1001.0 stands
  // in the profile as 29.97.
  std::ostringstream text;
  (text << ... << pieces);
  return text.str();
}

}  // namespace

std::string Video(const VideoSettings& video) {
  return Join("<Video codec='", video.codec, "' width='", video.width, "' height='", video.height, "' frameRate='",
              video.frameRate, "' bitrate='", video.kbitRate, "' ", video.more, "/>");
}

std::string Audio(const AudioSettings& audio) {
  return Join("<Audio codec='", audio.codec, "' sampleRate='", audio.sampleRate, "' channels='", audio.channels,
              "' bitrate='", audio.bitRate, "' ", audio.more, "/>");
}

std::string Profile(const std::string& format, const std::string& elements, const std::string& name) {
  return Join("<Profile name='", name, "' format='", format, "'>", elements, "</Profile>");
}

std::string VideoParam(const VideoSettings& video) {
  return Join("<VideoParam VideoCodecName='", video.codec, "' Width='", video.width, "' Height='", video.height,
              "' FrameRate='", video.frameRate, "' VideoBitrate='", video.kbitRate, "' ", video.more, "/>");
}

std::string AudioParam(const AudioSettings& audio) {
  return Join("<AudioParam AudioCodecName='", audio.codec, "' Samplerate='", audio.sampleRate, "' Channel='",
              audio.channels, "' AudioBitrate='", audio.bitRate, "' ", audio.more, "/>");
}

std::string MultiStream(const std::string& streams, const std::string& chapters) {
  return Join("<Ext MultiStream='1'><StreamParams>", streams, "</StreamParams><ChapterParams>", chapters,
              "</ChapterParams></Ext>");
}

std::vector<int> Sequence(int count) {
  std::vector<int> numbers(count);
  std::iota(numbers.begin(), numbers.end(), 0);
  return numbers;
}

MediaFile ExportTest::RoundTrip(const std::string& profile, const Clip& clip, const EncodeOptions& options) const {
  // GoogleTest's ASSERT macros need a function that returns nothing. An exception also ends the
  // test as failed.
  if (const auto exported = ExportClip(profile, file, clip, options); !exported) {
    throw std::runtime_error(exported.message() + (" for " + profile));
  }
  return ReadMedia(file);
}

}  // namespace Testing
