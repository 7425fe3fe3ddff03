// An output profile kept as XML:
//
//   <Profile name="MP4 720p" format="mp4">
//     <Video codec="h264" fourcc="" width="1280" height="720" frameRate="25" bitrate="2500" bitrateTolerance="0"
//            aspect="16:9"/>
//     <Audio codec="aac" bitrate="128000" sampleRate="48000" channels="2"/>
//     <Ext gop="50" bframes="2"/>
//   </Profile>
//
// The stream mode follows from which of Video and Audio are present. Each attribute of Ext is an extension key, and the
// element itself is the profile's ITixmlNode; with MultiStream="1" it holds StreamParams and ChapterParams.
// An absent attribute of Video or Audio reads as 0 or "".
#pragma once

#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>

#include "kavrin/profile.h"

namespace Host {

// A profile that says what this host cannot read.
struct BadProfile : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

class Profile final : public Quenta::IProfile {
 public:
  // Throws std::runtime_error for XML that is malformed or is no <Profile>.
  explicit Profile(std::string_view xml);

  Profile(const Profile& other);
  Profile& operator=(const Profile&) = delete;
  ~Profile();

  // The <Profile> element. A change to an attribute shows through the interfaces at once.
  pugi::xml_node Root() const { return document_.child("Profile"); }
  bool IsMultiStream() const;
  // Throws BadProfile for any element or attribute that neither this host nor the module reads: one of another name,
  // a second one where only the first is read, StreamParams or ChapterParams without MultiStream="1", and a value that
  // is not of its attribute's kind (a whole number, a number of frames per second, an aspect). An empty value is taken;
  // the input fills it in. Text and comments are not read, and are taken too.
  void CheckSettings() const;

  // For clones only.
  void KAVRIN_CALL Release() override;
  IProfile* KAVRIN_CALL Clone() override;
  // Null without the element, but never in a multi-stream profile: the exporter passes each stream through them.
  Quenta::IAudioParam* KAVRIN_CALL GetAudioParam() override;
  Quenta::IVideoParam* KAVRIN_CALL GetVideoParam() override;
  // Null without <Ext>.
  Quenta::IExtParams* KAVRIN_CALL GetExtParams() override;
  Quenta::IFormatParam* KAVRIN_CALL GetFormatParam() override;
  Quenta::IProfileInfo* KAVRIN_CALL GetProfileInfo() override;

 private:
  struct Params;

  pugi::xml_document document_;
  std::unique_ptr<Params> params_;
};

}  // namespace Host
