/*
 * Turns fuzzer choices into the XML of an export profile. ChooseProfile draws a recipe of names
 * that go together, has the Fill and Add functions write it into one pugixml document, now and
 * then with a wrong value, and returns the document as text. The nodes passed by value are handles
 * into that document, so what the helpers append lands there. All of them draw from the same
 * Choices, so adding, removing or moving a draw changes the profile that a stored input gives.
 */
#include "profiles.h"

#include <cmath>
#include <pugixml.hpp>
#include <sstream>

namespace Fuzz {
namespace {

struct Recipe {
  const char* format;
  const char* video;
  const char* audio;
  const char* subtitles;  // null where the format takes none
};

// A row that stops after the audio leaves subtitles null. AddStreams and FillAudio compare against
// "srt" and "dts", so those spellings matter beyond this table.
constexpr Recipe kRecipes[] = {
    {"avi", "mpeg4", "pcm_s16le"},
    {"avi", "rawvideo", "mp3"},
    {"avi", "huffyuv", "adpcm_ms"},
    {"avi", "vfw", "pcm_alaw"},
    {"mp4", "h264", "aac", "dvdsub"},
    {"mov", "mjpeg", "pcm_s24le"},
    {"mov", "qtrle", "alac"},
    {"flv", "flv", "mp3"},
    {"asf", "wmv2", "wmav2"},
    {"ogg", "theora", "flac"},
    {"mpegts", "mpeg2video", "ac3", "dvbsub"},
    {"mpegts", "h264", "dts"},
    {"dvd", "mpeg2video", "mp2", "dvdsub"},
    {"svcd", "mpeg2video", "mp2"},
    {"nut", "ffv1", "pcm_f64le", "xsub"},
    {"lib_matroska", "h264", "aac", "dvdsub"},
    {"lib_matroska", "msmpeg4", "pcm_u8", "srtsub"},
    {"lib_matroska", "svq1", "wavpack", "dvbsub"},
    {"webm", "libvpx", "vorbis"},
    {"srt", "mpeg4", "mp2", "srtsub"},
};

// Mostly the recipe's own; else another recipe's, one of another kind, or nonsense.
std::string Name(Choices& choose, const Recipe& recipe, const char* Recipe::*field) {
  // The member pointer selects the column, and a later draw overrides an earlier one. The result
  // can be null only for subtitles, as when "dvdsub" is swapped for the row of "flv"; a random
  // string then stands in.
  const char* name = recipe.*field;
  if (choose.OneIn(16)) name = choose.Among(kRecipes).*field;
  if (choose.OneIn(64)) name = choose.Among({"mp2", "mpeg4", "dvdsub", "FF::", "cuda_h264", "vp6", "wvc1", "indeo3"});
  return name ? name : choose.ConsumeRandomLengthString(8);
}

// A stream has the same values under other names in the two kinds of profile.
struct Element {
  pugi::xml_node node;
  bool multiStream;

  pugi::xml_attribute operator()(const char* single, const char* multi) {
    // Width, for instance, becomes width on <Video> and Width on <VideoParam>. The new attribute
    // is returned for the caller to assign.
    return node.append_attribute(multiStream ? multi : single);
  }
};

void FillVideo(Choices& choose, const Recipe& recipe, Element video) {
  video("codec", "VideoCodecName") = Name(choose, recipe, &Recipe::video).c_str();
  video("width", "Width") = choose.Number(choose.Among({32, 64, 47}));
  video("height", "Height") = choose.Number(choose.Among({32, 48, 17}));
  video("bitrate", "VideoBitrate") = choose.Number(300);
  video("frameRate", "FrameRate") = choose.OneIn(32) ? choose.Among<double>({0, -1, 1e-3, 0.5, 1e3, 2e6, 1e300, NAN})
                                                     : choose.Among<double>({25, 29.97, 24});
  if (choose.OneIn(4))
    video("aspect", "Aspect") = choose.Among({"16:9", "0:0", "-4:3", "1e300", "nan", "99999999999:1"});
  if (choose.OneIn(16)) video("fourcc", "FourCC") = choose.ConsumeRandomLengthString(5).c_str();
  // Set on the node itself, so it has this one name in both kinds of profile.
  if (choose.OneIn(8)) video.node.append_attribute("bitrateTolerance") = choose.ConsumeIntegral<int32_t>();
}

void FillAudio(Choices& choose, const Recipe& recipe, Element audio) {
  audio("codec", "AudioCodecName") = Name(choose, recipe, &Recipe::audio).c_str();
  audio("sampleRate", "Samplerate") = choose.Number(choose.Among({44100, 44100, 48000, 8000}));
  audio("channels", "Channel") = choose.Number(choose.Among({2, 2, 1, 6}));
  // This goes by the recipe's codec and not by the name written above, which may have been
  // swapped.
  audio("bitrate", "AudioBitrate") = choose.Number(std::string_view(recipe.audio) == "dts" ? 768'000 : 192'000);
}

void AddExtensionKeys(Choices& choose, pugi::xml_node ext) {
  // Each round needs another draw, so there may be no key at all. A key can also come twice, since
  // append_attribute does not look for an existing one.
  while (choose.OneIn(3)) {
    const char* key = choose.Among({"gop", "qmin", "qmax", "video_encoding_profile", "video_encoding_level",
                                    "rc_max_rate", "rc_buffer_size", "reference_frames", "bframes", "interlaced",
                                    "audio_encoding_profile", "audio_encoding_level", "remux"});
    ext.append_attribute(key) = choose.OneIn(4) ? choose.ConsumeIntegral<int32_t>() : choose.Between(-1, 3);
  }
  if (choose.OneIn(16)) ext.append_attribute("pix_fmt") = choose.Among({"bgr24", "pal8", "monow", "uyyvyy411", "nv12"});
  if (choose.OneIn(16)) ext.append_attribute("vfw_state") = choose.ConsumeRandomLengthString(32).c_str();
}

void AddStreams(Choices& choose, const Recipe& recipe, pugi::xml_node list) {
  const bool allCopied = choose.OneIn(3);
  for (int count = choose.Among({2, 1, 3, 4, 0}); count > 0; --count) {
    // The kind indexes the element names below. An "srt" recipe gets subtitles alone, and one
    // without a subtitle codec stops at audio.
    const int kind = std::string_view(recipe.format) == "srt" ? 2 : choose.Between(0, recipe.subtitles ? 2 : 1);
    Element stream{list.append_child(std::data({"VideoParam", "AudioParam", "SubtitleParam"})[kind]), true};
    // The inequality flips the common setting for a single stream: with allCopied true, Remux is 1
    // unless OneIn(8) holds, and then 0. The int makes pugixml write 1 or 0 instead of true or
    // false.
    stream.node.append_attribute("Remux") = int{allCopied != choose.OneIn(8)};
    if (choose.OneIn(4)) stream.node.append_attribute("Language") = choose.Among({"French", "???", "", "../x", "é"});
    if (kind == 0) FillVideo(choose, recipe, stream);
    if (kind == 1) FillAudio(choose, recipe, stream);
    // The first name is never used, as streams in this list are always of the multi-stream kind.
    if (kind == 2) stream("", "SubtitleCodecName") = Name(choose, recipe, &Recipe::subtitles).c_str();
  }
}

void AddChapters(Choices& choose, pugi::xml_node list) {
  // Chapters adjoin unless Number strays: 0 to 100, then 100 to 200.
  for (int start = 0; choose.OneIn(4); start += 100) {
    pugi::xml_node chapter = list.append_child("ChapterParam");
    chapter.append_attribute("start") = choose.Number(start);
    chapter.append_attribute("end") = choose.Number(start + 100);
    chapter.append_attribute("name") = choose.ConsumeRandomLengthString(8).c_str();
  }
}

}  // namespace

std::string ChooseProfile(Choices& choose) {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("Profile");
  const Recipe recipe = choose.Among(kRecipes);
  root.append_attribute("format") = Name(choose, recipe, &Recipe::format).c_str();
  root.append_attribute("name") = choose.OneIn(16) ? "Apple TV" : "";

  const bool multiStream = choose.ConsumeBool();
  // Either element may be left out, which gives a profile with only one stream or none. With
  // multiStream set, the test stops before OneIn and uses up no input.
  if (!multiStream && !choose.OneIn(8)) FillVideo(choose, recipe, {root.append_child("Video"), false});
  if (!multiStream && !choose.OneIn(8)) FillAudio(choose, recipe, {root.append_child("Audio"), false});
  // A multi-stream profile always needs <Ext>, which holds its streams and chapters; another has
  // it unless OneIn(4) holds.
  if (multiStream || !choose.OneIn(4)) {
    pugi::xml_node ext = root.append_child("Ext");
    AddExtensionKeys(choose, ext);
    // AddExtensionKeys never writes this key, so it appears once.
    ext.append_attribute("MultiStream") = int{multiStream};
    if (multiStream) AddStreams(choose, recipe, ext.append_child("StreamParams"));
    if (multiStream) AddChapters(choose, ext.append_child("ChapterParams"));
  }
  std::ostringstream xml;
  document.save(xml);
  return xml.str();
}

}  // namespace Fuzz
