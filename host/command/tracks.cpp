/*
 * Pairs each stream element of a profile, in order, with the next unused input stream of its kind,
 * and fills in the settings that the element leaves out. Matcher does all of this in its
 * constructor, and MatchTracks takes the finished list from it. The profile is changed in place,
 * so whatever reads it afterwards sees the supplied values. The tracks point at the source's own
 * streams and must not outlive them. The last two functions only read a finished list.
 */
#include "host/command/tracks.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "host/command/failure.h"
#include "host/xml_node.h"

namespace Host {
namespace {

// What the two kinds of profile call each setting.
struct Vocabulary {
  // These three are element names. The rest are names of attributes on those elements.
  const char *video, *audio, *subtitle;
  const char *videoCodec, *audioCodec, *subtitleCodec;
  const char *videoBitrate, *audioBitrate;
  const char *width, *height, *frameRate, *aspect, *fourcc;
  const char *sampleRate, *channels;
};

// clang-format off
constexpr Vocabulary kSingleStream{"Video", "Audio", "",
                                   "codec", "codec", "",
                                   "bitrate", "bitrate",
                                   "width", "height", "frameRate", "aspect", "fourcc",
                                   "sampleRate", "channels"};
// Both tables are filled by position, so a new setting needs the same place in the struct and in
// each table.
constexpr Vocabulary kMultiStream{"VideoParam", "AudioParam", "SubtitleParam",
                                  "VideoCodecName", "AudioCodecName", "SubtitleCodecName",
                                  "VideoBitrate", "AudioBitrate",
                                  "Width", "Height", "FrameRate", "Aspect", "FourCC",
                                  "Samplerate", "Channel"};
// clang-format on

// The exporter knows a codec by its encoder's name, and most of those that have no encoder by their decoder's.
const char* NameForCopying(AVCodecID id) {
  // These IDs need a name other than the one FFmpeg would give.
  switch (id) {
    case AV_CODEC_ID_SUBRIP:
    case AV_CODEC_ID_TEXT: return "srtsub";
    case AV_CODEC_ID_WMV3: return "FF::wmv3";  // the bare name stands for an external encoder
    default: break;
  }
  // This is the encoder's own name, which can differ from the codec's: H.264 may come out as
  // "libx264".
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) codec = avcodec_find_decoder(id);
  return codec != nullptr ? codec->name : avcodec_get_name(id);
}

template <typename T>
void Supply(pugi::xml_node element, const char* name, T value) {
  // A missing attribute reads as an empty string, so missing and empty are both filled in.
  // Anything else stays, even "0".
  if (*element.attribute(name).value() == '\0') AttributeOf(element, name) = value;
}

// Packets under the wrong label would make a file that is written without an error and does not play.
void SupplyCopiedCodec(pugi::xml_node element, const char* attribute, const AVCodecParameters& input) {
  // The name is read back after this, so the check below covers the profile's own name as well as
  // a supplied one. With "aac" in the profile and AC-3 in the input, the IDs differ and the copy
  // is refused.
  Supply(element, attribute, NameForCopying(input.codec_id));
  const std::string name = element.attribute(attribute).value();
  const AVCodec* named = avcodec_find_decoder_by_name(name.c_str());
  if (named == nullptr) named = avcodec_find_encoder_by_name(name.c_str());
  // A name that FFmpeg does not know, such as "FF::wmv3", can't be compared and passes.
  if (named != nullptr && named->id != input.codec_id) {
    throw Failure(errBadParam, "Can't copy " + std::string(avcodec_get_name(input.codec_id)) + " as " + name);
  }
  // This keeps the "I420" tag that MatchVideo supplies true to the data.
  if (input.codec_id == AV_CODEC_ID_RAWVIDEO && input.format != AV_PIX_FMT_YUV420P) {
    throw Failure(errNotSupported, "Uncompressed video can be copied only as yuv420p");
  }
}

// The shape of the whole picture, from the shape of a pixel and the size. 720x576 with 16:15
// pixels gives 11520:8640, which av_mul_q reduces to 4:3.
std::string DisplayAspect(AVStream& stream) {
  AVRational pixel = av_guess_sample_aspect_ratio(nullptr, &stream, nullptr);
  // A zero numerator means that the shape is unknown. Such pixels are taken as square.
  if (pixel.num == 0) pixel = {1, 1};
  const AVRational aspect = av_mul_q(pixel, {stream.codecpar->width, stream.codecpar->height});
  return std::to_string(aspect.num) + ":" + std::to_string(aspect.den);
}

// Used once: the constructor fills `tracks`, and the private fields carry what one element leaves
// for the next, namely the inputs taken so far and the codec names last read.
class Matcher {
 public:
  Matcher(Profile& profile, Source& source)
      : source_(source),
        words_(profile.IsMultiStream() ? kMultiStream : kSingleStream),
        appleTv_(std::string_view(profile.GetProfileInfo()->GetName()).find("Apple TV") != std::string_view::npos),
        copyAll_(profile.Root().child("Ext").attribute("remux").as_int() == 1) {
    // These are the names to fall back on when a multi-stream record has none. They sit in the
    // single-stream elements even in a multi-stream profile, hence kSingleStream here and not
    // `words_`.
    codecs_[AVMEDIA_TYPE_VIDEO] = profile.Root().child(kSingleStream.video).attribute(kSingleStream.videoCodec).value();
    codecs_[AVMEDIA_TYPE_AUDIO] = profile.Root().child(kSingleStream.audio).attribute(kSingleStream.audioCodec).value();
    if (profile.IsMultiStream()) {
      for (pugi::xml_node element : profile.Root().child("Ext").child("StreamParams")) elements_.push_back(element);
    } else {
      // A profile without one of the two gives a null node here, which Match skips.
      for (const char* name : {words_.video, words_.audio}) elements_.push_back(profile.Root().child(name));
    }
    // The list must be complete before the first match, because TooFew counts in it what the whole
    // profile needs.
    for (pugi::xml_node element : elements_) {
      Match(element, profile.IsMultiStream() ? element.attribute("Remux").as_int() != 0 : copyAll_);
    }
  }

  std::vector<Track> tracks;

 private:
  void Match(pugi::xml_node element, bool copied) {
    const std::string_view name = element.name();
    // A null node has an empty name. Without this return it would match the empty subtitle name of
    // the single-stream table.
    if (name.empty()) return;
    const size_t first = tracks.size();
    if (name == words_.video) MatchVideo(element, copied);
    if (name == words_.audio) MatchAudio(element, copied);
    if (name == words_.subtitle) MatchSubtitles(element, copied);
    // Audio may have added two tracks. Only the first takes its codec from the element, and an
    // element of an unknown name has added none.
    if (tracks.size() > first) NameCodec(tracks[first], element);
  }

  // A multi-stream record without a name leaves in place the one that the exporter last read for that kind.
  void NameCodec(Track& track, pugi::xml_node element) {
    // This runs after the element is matched, so it also sees a name that SupplyCopiedCodec has
    // just filled in.
    const AVMediaType kind = track.input->codecpar->codec_type;
    const char* attribute = kind == AVMEDIA_TYPE_VIDEO   ? words_.videoCodec
                            : kind == AVMEDIA_TYPE_AUDIO ? words_.audioCodec
                                                         : words_.subtitleCodec;
    // An attribute that is there but empty still replaces the stored name. For audio records with
    // "ac3" and then no name, both tracks get "ac3". A subtitle record without a name gets an
    // empty one instead.
    if (const pugi::xml_attribute name = element.attribute(attribute); name || kind == AVMEDIA_TYPE_SUBTITLE) {
      codecs_[kind] = name.value();
    }
    track.codec = codecs_[kind];
  }

  void MatchVideo(pugi::xml_node element, bool copied) {
    AVStream& input = Add(NextInput(AVMEDIA_TYPE_VIDEO), copied);
    Supply(element, words_.width, input.codecpar->width);
    Supply(element, words_.height, input.codecpar->height);
    Supply(element, words_.frameRate, av_q2d(source_.FrameRate(input)));
    Supply(element, words_.aspect, DisplayAspect(input).c_str());
    // Codec and bit rate describe the input's packets, so they are supplied only where those
    // packets are passed on.
    if (!copied) return;
    SupplyCopiedCodec(element, words_.videoCodec, *input.codecpar);
    // Untagged, uncompressed pictures would be read back in some other layout.
    if (input.codecpar->codec_id == AV_CODEC_ID_RAWVIDEO) Supply(element, words_.fourcc, "I420");
    // Video bit rates are in thousands of bits per second, so 4500000 becomes 4500. Audio takes
    // the plain number.
    Supply(element, words_.videoBitrate, input.codecpar->bit_rate / 1000);
  }

  void MatchAudio(pugi::xml_node element, bool copied) {
    AVStream& input = Add(NextInput(AVMEDIA_TYPE_AUDIO), copied);
    // This must come straight after the main track, as the position in the list is the track's
    // number.
    if (appleTv_) AddCompanion(input);
    Supply(element, words_.sampleRate, input.codecpar->sample_rate);
    Supply(element, words_.channels, input.codecpar->ch_layout.nb_channels);
    if (!copied) return;
    SupplyCopiedCodec(element, words_.audioCodec, *input.codecpar);
    Supply(element, words_.audioBitrate, input.codecpar->bit_rate);
  }

  void MatchSubtitles(pugi::xml_node element, bool copied) {
    const AVStream& input = Add(NextInput(AVMEDIA_TYPE_SUBTITLE), copied);
    if (copied) SupplyCopiedCodec(element, words_.subtitleCodec, *input.codecpar);
  }

  // The AC-3 stream that an "Apple TV" profile puts behind each audio stream.
  void AddCompanion(AVStream& input) {
    // A copied companion needs the input itself to be AC-3, since nothing gets encoded.
    if (copyAll_ && input.codecpar->codec_id != AV_CODEC_ID_AC3) {
      throw Failure(errBadParam, "The input has no AC-3 to copy into the second track of an Apple TV profile");
    }
    // The companion shares its input with the main track and does not go through NextInput, so the
    // next audio element still gets the next stream. Whether it is copied depends on the
    // profile-wide setting, not the element's.
    Add(input, copyAll_);
    tracks.back().codec = "ac3";
  }

  // The number is the list's size before the push, so numbers start at 0 and match positions. The
  // codec stays empty until NameCodec or AddCompanion sets it.
  AVStream& Add(AVStream& input, bool copied) {
    tracks.push_back({static_cast<uint32_t>(tracks.size()), &input, copied, ""});
    return input;
  }

  AVStream& NextInput(AVMediaType kind) {
    // A kind not seen yet starts at 0 in the map.
    const int ordinal = taken_[kind]++;
    AVStream* stream = source_.Find(kind, ordinal);
    if (stream == nullptr) throw TooFew(kind, ordinal);
    return *stream;
  }

  // The input has as many of the kind as were found before.
  Failure TooFew(AVMediaType kind, int found) const {
    const std::string name = kind == AVMEDIA_TYPE_VIDEO   ? words_.video
                             : kind == AVMEDIA_TYPE_AUDIO ? words_.audio
                                                          : words_.subtitle;
    // Counts all elements of the kind, not just those matched so far. Three audio elements and two
    // audio streams give "needs 3 audio streams, and the input has 2".
    const auto needed =
        std::ranges::count_if(elements_, [&](pugi::xml_node element) { return element.name() == name; });
    const std::string kindName = av_get_media_type_string(kind);
    const std::string streams = needed == 1 ? (kind == AVMEDIA_TYPE_AUDIO ? "an " : "a ") + kindName + " stream"
                                            : std::to_string(needed) + " " + kindName + " streams";
    return Failure(errBadParam, "The profile needs " + streams + ", and the input has " +
                                    (found == 0 ? "none" : std::to_string(found)));
  }

  Source& source_;
  const Vocabulary& words_;
  bool appleTv_;
  bool copyAll_;
  std::vector<pugi::xml_node> elements_;  // of the streams, in order
  // How many inputs of each kind are in use, which is also the ordinal of the next one.
  std::map<AVMediaType, int> taken_;
  // The codec name last read for each kind.
  std::map<AVMediaType, std::string> codecs_;
};

}  // namespace

std::vector<Track> MatchTracks(Profile& profile, Source& source) { return Matcher(profile, source).tracks; }

// Keeps the order and has one entry per track, so a stream that feeds two tracks appears twice.
std::vector<AVStream*> InputsOf(std::span<const Track> tracks) {
  std::vector<AVStream*> inputs(tracks.size());
  std::ranges::transform(tracks, inputs.begin(), &Track::input);
  return inputs;
}

std::string DescribeUnknownCodec(std::span<const Track> tracks) {
  // Any other name may still be a row of the exporter's own table, which a host cannot see. Its "text" encoder is its
  // own, by OCR, and is missing without the OCR library: FFmpeg's of that name does not stand in for it.
  const auto isEncoder = [](const Track& track) {
    // The kind is compared too, so an audio encoder's name on a video track still counts as
    // unknown.
    const AVCodec* encoder = avcodec_find_encoder_by_name(track.codec.c_str());
    return encoder != nullptr && encoder->type == track.input->codecpar->codec_type && track.codec != "text";
  };
  std::vector<const Track*> suspects;
  for (const Track& track : tracks) {
    if (!isEncoder(track)) suspects.push_back(&track);
  }
  // With every name known to FFmpeg there is nothing to tell the tracks apart, so all are listed.
  if (suspects.empty()) {
    for (const Track& track : tracks) suspects.push_back(&track);
  }

  std::string text = suspects.size() > 1 ? "the unknown codec is one of " : "the unknown codec is ";
  for (const Track* track : suspects) {
    // Three suspects read as "a, b and c".
    if (track != suspects.front()) text += track == suspects.back() ? " and " : ", ";
    text += "\"" + track->codec + "\" for stream " + std::to_string(track->number) + " (" +
            av_get_media_type_string(track->input->codecpar->codec_type) + ")";
  }
  return text;
}

}  // namespace Host
