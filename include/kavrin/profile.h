// The output profile, which the host implements and Kavrin calls.
//
// Whatever a profile returns is borrowed from it and shows its current values; a text stays valid until it is next set.
#ifndef KAVRIN_PROFILE_H
#define KAVRIN_PROFILE_H

#include "kavrin/abi.h"

namespace Quenta {

enum class StreamMode : int32_t { VideoAndAudio = 0, Audio = 1, Video = 2 };

// An element of the profile's XML extension. It is never released.
struct ITixmlNode {
  KAVRIN_RESERVED_SLOT(0)
  virtual void KAVRIN_CALL SetAttributeText(const char* name, const char* value) = 0;
  virtual void KAVRIN_CALL SetAttributeInt(const char* name, int32_t value) = 0;
  virtual void KAVRIN_CALL SetAttributeDouble(const char* name, double value) = 0;
  // Null when absent. What the two numeric getters give then is the host's choice.
  virtual const char* KAVRIN_CALL GetAttributeText(const char* name) = 0;
  virtual int32_t KAVRIN_CALL GetAttributeInt(const char* name) = 0;
  virtual double KAVRIN_CALL GetAttributeDouble(const char* name) = 0;
  KAVRIN_RESERVED_SLOT(7)
  KAVRIN_RESERVED_SLOT(8)
  KAVRIN_RESERVED_SLOT(9)
  KAVRIN_RESERVED_SLOT(10)
  KAVRIN_RESERVED_SLOT(11)
  virtual const char* KAVRIN_CALL GetName() = 0;
  KAVRIN_RESERVED_SLOT(13)
  KAVRIN_RESERVED_SLOT(14)
  KAVRIN_RESERVED_SLOT(15)
  KAVRIN_RESERVED_SLOT(16)
  // Null when there is none.
  virtual ITixmlNode* KAVRIN_CALL FirstChild() = 0;
  virtual ITixmlNode* KAVRIN_CALL NextSibling() = 0;
  // Makes a child beside `reference`, or at the end for null, and returns it.
  virtual ITixmlNode* KAVRIN_CALL InsertChild(ITixmlNode* reference, const char* name) = 0;
  virtual void KAVRIN_CALL RemoveChild(ITixmlNode* child) = 0;
};

struct IFormatParam {
  KAVRIN_RESERVED_SLOT(0)
  KAVRIN_RESERVED_SLOT(1)
  KAVRIN_RESERVED_SLOT(2)
  KAVRIN_RESERVED_SLOT(3)
  KAVRIN_RESERVED_SLOT(4)
  // The container's short name, such as "mp4".
  virtual const char* KAVRIN_CALL GetFormatName() = 0;
  KAVRIN_RESERVED_SLOT(6)
  // Which streams a single-stream profile has.
  virtual StreamMode KAVRIN_CALL GetStreamMode() = 0;
};

struct IProfileInfo {
  KAVRIN_RESERVED_SLOT(0)
  KAVRIN_RESERVED_SLOT(1)
  KAVRIN_RESERVED_SLOT(2)
  // The display name. One that contains "Apple TV" adds an AC-3 track behind each audio stream.
  virtual const char* KAVRIN_CALL GetName() = 0;
};

// Further settings, by key.
struct IExtParams {
  // "ITixmlNode" gives the profile's XML extension element. Null for a name that is not offered.
  virtual void* KAVRIN_CALL GetInterface(const char* name) = 0;
  KAVRIN_RESERVED_SLOT(1)
  KAVRIN_RESERVED_SLOT(2)
  KAVRIN_RESERVED_SLOT(3)
  KAVRIN_RESERVED_SLOT(4)
  // Null or empty when not set.
  virtual const char* KAVRIN_CALL GetString(const char* key) = 0;
  // -1 when not set.
  virtual int32_t KAVRIN_CALL GetInt(const char* key) = 0;
};

struct IVideoParam {
  KAVRIN_RESERVED_SLOT(0)
  KAVRIN_RESERVED_SLOT(1)
  virtual void KAVRIN_CALL SetCodec(const char* name) = 0;
  virtual const char* KAVRIN_CALL GetCodec() = 0;
  // Up to four characters; empty leaves the choice to the container.
  virtual void KAVRIN_CALL SetFourCC(const char* code) = 0;
  virtual const char* KAVRIN_CALL GetFourCC() = 0;
  KAVRIN_RESERVED_SLOT(6)
  // In kbit/s; 0 or -1 when not set.
  virtual int32_t KAVRIN_CALL GetBitrateTolerance() = 0;
  virtual void KAVRIN_CALL SetWidth(int32_t width) = 0;
  virtual int32_t KAVRIN_CALL GetWidth() = 0;
  virtual void KAVRIN_CALL SetHeight(int32_t height) = 0;
  virtual int32_t KAVRIN_CALL GetHeight() = 0;
  virtual void KAVRIN_CALL SetFrameRate(double framesPerSecond) = 0;
  virtual double KAVRIN_CALL GetFrameRate() = 0;
  // A code above 0 is kbit/s; any other stands for a rate that suits the picture size.
  virtual void KAVRIN_CALL SetBitrate(int32_t code) = 0;
  virtual int32_t KAVRIN_CALL GetBitrate() = 0;
  // The display aspect, as "16:9" or "1.85". Null or empty means square pixels.
  virtual void KAVRIN_CALL SetAspect(const char* aspect) = 0;
  virtual const char* KAVRIN_CALL GetAspect() = 0;
};

struct IAudioParam {
  KAVRIN_RESERVED_SLOT(0)
  KAVRIN_RESERVED_SLOT(1)
  virtual void KAVRIN_CALL SetCodec(const char* name) = 0;
  virtual const char* KAVRIN_CALL GetCodec() = 0;
  virtual void KAVRIN_CALL SetBitrate(int32_t bitsPerSecond) = 0;
  virtual int32_t KAVRIN_CALL GetBitrate() = 0;
  virtual void KAVRIN_CALL SetSampleRate(int32_t hertz) = 0;
  virtual int32_t KAVRIN_CALL GetSampleRate() = 0;
  virtual void KAVRIN_CALL SetChannels(int32_t channels) = 0;
  virtual int32_t KAVRIN_CALL GetChannels() = 0;
};

struct IProfile {
  // Destroys the profile. Kavrin releases its clones and nothing else.
  virtual void KAVRIN_CALL Release() = 0;
  KAVRIN_RESERVED_SLOT(1)
  KAVRIN_RESERVED_SLOT(2)
  KAVRIN_RESERVED_SLOT(3)
  // A deep copy that the caller releases.
  virtual IProfile* KAVRIN_CALL Clone() = 0;
  KAVRIN_RESERVED_SLOT(5)
  KAVRIN_RESERVED_SLOT(6)
  // Either may be null when the profile has no stream of that kind, in single-stream or multi-stream mode.
  virtual IAudioParam* KAVRIN_CALL GetAudioParam() = 0;
  virtual IVideoParam* KAVRIN_CALL GetVideoParam() = 0;
  // May be null.
  virtual IExtParams* KAVRIN_CALL GetExtParams() = 0;
  virtual IFormatParam* KAVRIN_CALL GetFormatParam() = 0;
  virtual IProfileInfo* KAVRIN_CALL GetProfileInfo() = 0;
};

}  // namespace Quenta

#endif
