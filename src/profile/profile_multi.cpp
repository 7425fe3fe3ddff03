/*
 * Stores the streams and chapters of a profile as child elements of two lists in its XML
 * extension. Each operation finds its list anew from the attached profile, so Attach must come
 * first, and an index is a position among the list's children. Reading fills one record member per
 * list and copies the texts into strings beside it, so a returned record holds its contents only
 * until the next read from the same list. Stream operations let errors propagate, while chapter
 * operations turn most of them into a failure value.
 */
#include "profile/profile_multi.h"

#include <string_view>

#include "varnebased/exception.h"

namespace Quenta {
namespace {

constexpr const char* kStreamList = "StreamParams";
constexpr const char* kChapterList = "ChapterParams";

// Ties a media type to its element and to the attribute that holds its codec name. The table
// serves both directions, by type when writing and by element name when reading. A new kind needs
// a row here and its own attributes in both WriteStream and GetStream.
struct StreamKind {
  MediaType type;
  const char* element;
  const char* codecAttribute;
};

constexpr StreamKind kStreamKinds[] = {
    {MediaType::Video, "VideoParam", "VideoCodecName"},
    {MediaType::Audio, "AudioParam", "AudioCodecName"},
    {MediaType::Subtitle, "SubtitleParam", "SubtitleCodecName"},
};

// A string_view must not be built from a null pointer, so a missing text reads as empty.
std::string_view OrEmpty(const char* text) { return text ? text : ""; }

const StreamKind* KindOf(MediaType type) {
  for (const StreamKind& kind : kStreamKinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

const StreamKind* KindOf(ITixmlNode& element) {
  const std::string_view name = OrEmpty(element.GetName());
  for (const StreamKind& kind : kStreamKinds) {
    // Compares the characters, since one side is a view.
    if (kind.element == name) return &kind;
  }
  return nullptr;
}

int32_t CountChildren(ITixmlNode& parent) {
  int32_t count = 0;
  // Counts children of any name, just as ChildAt steps over them, so that counts and indices
  // agree.
  for (ITixmlNode* child = parent.FirstChild(); child; child = child->NextSibling()) ++count;
  return count;
}

// Null past the last child.
ITixmlNode* ChildAt(ITixmlNode& parent, uint32_t index) {
  ITixmlNode* child = parent.FirstChild();
  for (; child && index > 0; --index) child = child->NextSibling();
  return child;
}

// The attribute's text as copied into `copy`, or null when it is absent.
const char* ReadText(ITixmlNode& element, const char* attribute, std::string& copy) {
  const char* text = element.GetAttributeText(attribute);
  return text ? copy.assign(text).c_str() : nullptr;
}

void WriteText(ITixmlNode& element, const char* attribute, const char* text) {
  // A null text leaves an attribute that is already there untouched. An empty one is written.
  if (text) element.SetAttributeText(attribute, text);
}

// Shared by InsertStream and SetStream. The record's type picks the attributes and the element
// keeps its name, so the two should be of the same kind. For a type outside the table only Remux
// is written.
void WriteStream(ITixmlNode& element, const ProfileStreamRecord& record) {
  element.SetAttributeInt("Remux", record.remux ? 1 : 0);
  const StreamKind* kind = KindOf(record.type);
  if (!kind) return;

  WriteText(element, "Language", record.language);
  WriteText(element, kind->codecAttribute, record.codecName);
  if (record.type == MediaType::Video) {
    element.SetAttributeInt("Width", record.width);
    element.SetAttributeInt("Height", record.height);
    element.SetAttributeInt("VideoBitrate", record.bitrate);
    element.SetAttributeDouble("FrameRate", record.frameRate);
    WriteText(element, "Aspect", record.aspect);
    // The code is a fixed array that may fill up without a terminator, so its length is given.
    // Codes shorter than the array end at their first zero byte.
    WriteText(element, "FourCC", std::string(record.fourcc, sizeof record.fourcc).c_str());
  } else if (record.type == MediaType::Audio) {
    element.SetAttributeInt("Channel", record.channels);
    element.SetAttributeInt("AudioBitrate", record.bitrate);
    element.SetAttributeInt("Samplerate", record.sampleRate);
  }
}

}  // namespace

bool CMultiProfile::Attach(IProfile* profile) {
  return Boundary(false, [&] {
    // Only the pointer is kept, and Release does not touch the profile, which must therefore
    // outlive the use of this object.
    profile_ = &Require(profile);
    return true;
  });
}

int32_t CMultiProfile::GetStreamCount() { return CountChildren(List(kStreamList)); }

bool CMultiProfile::InsertStream(uint32_t index, const ProfileStreamRecord* record) {
  Require(profile_);
  // Checked before List is called, so a record of unknown type raises without having changed the
  // extension.
  const StreamKind* kind = KindOf(Require(record).type);
  if (!kind) Raise(errBadParam, kBadParam);

  ITixmlNode& streams = List(kStreamList);
  // An index past the end passes null as the position, the same as AddChapter does.
  WriteStream(Require(streams.InsertChild(ChildAt(streams, index), kind->element)), *record);
  return true;
}

bool CMultiProfile::RemoveStream(uint32_t index) {
  // Raises for a bad index, before anything is removed.
  ITixmlNode& element = StreamElement(index);
  List(kStreamList).RemoveChild(&element);
  return true;
}

const ProfileStreamRecord* CMultiProfile::GetStream(uint32_t index) {
  ITixmlNode& element = StreamElement(index);
  // Clears what the previous read left. Otherwise an audio stream read after a video one would
  // still show its width, and null texts would not mark absent attributes.
  stream_ = {};
  stream_.remux = element.GetAttributeInt("Remux") != 0;
  const StreamKind* kind = KindOf(element);
  // An element of unknown name still gives a record, with nothing but the remux flag read.
  if (!kind) return &stream_;

  stream_.type = kind->type;
  stream_.language = ReadText(element, "Language", streamLanguage_);
  stream_.codecName = ReadText(element, kind->codecAttribute, codecName_);
  if (kind->type == MediaType::Video) {
    stream_.width = element.GetAttributeInt("Width");
    stream_.height = element.GetAttributeInt("Height");
    stream_.bitrate = element.GetAttributeInt("VideoBitrate");
    stream_.frameRate = element.GetAttributeDouble("FrameRate");
    // Copies no more than the array holds and adds no terminator. After a shorter text the zeros
    // from the reset remain.
    OrEmpty(element.GetAttributeText("FourCC")).copy(stream_.fourcc, sizeof stream_.fourcc);
    stream_.aspect = ReadText(element, "Aspect", aspect_);
  } else if (kind->type == MediaType::Audio) {
    stream_.channels = element.GetAttributeInt("Channel");
    stream_.bitrate = element.GetAttributeInt("AudioBitrate");
    stream_.sampleRate = element.GetAttributeInt("Samplerate");
  }
  return &stream_;
}

bool CMultiProfile::SetStream(uint32_t index, const ProfileStreamRecord* record) {
  WriteStream(StreamElement(index), Require(record));
  return true;
}

void CMultiProfile::Release() { delete this; }

bool CMultiProfile::AddChapter(const ProfileChapterRecord* record) {
  // Stands outside the Boundary, so what it raises reaches the caller, while a failure further
  // down returns false.
  Require(profile_);
  return Boundary(false, [&] {
    const ProfileChapterRecord& chapter = Require(record);
    ITixmlNode& element = Require(List(kChapterList).InsertChild(nullptr, "ChapterParam"));
    element.SetAttributeInt("start", chapter.start);
    element.SetAttributeInt("end", chapter.end);
    WriteText(element, "name", chapter.name);
    WriteText(element, "language", chapter.language);
    return true;
  });
}

const ProfileChapterRecord* CMultiProfile::GetChapter(uint32_t index) {
  return Boundary(nullptr, [&]() -> const ProfileChapterRecord* {
    ITixmlNode* element = ChildAt(List(kChapterList), index);
    // Past the last chapter the answer is null, where GetStream would raise.
    if (!element) return nullptr;
    chapter_.start = element->GetAttributeInt("start");
    chapter_.end = element->GetAttributeInt("end");
    chapter_.name = ReadText(*element, "name", chapterName_);
    chapter_.language = ReadText(*element, "language", chapterLanguage_);
    return &chapter_;
  });
}

int32_t CMultiProfile::GetChapterCount() {
  // -1 means failure, so it can be told from an empty list, which counts 0.
  return Boundary(-1, [&] { return CountChildren(List(kChapterList)); });
}

ITixmlNode& CMultiProfile::List(const char* name) {
  IExtParams* params = Require(profile_).GetExtParams();
  if (!params) Raise(errBadPointer, "The profile has no extension parameters");
  // The interface comes back untyped, so the name asked for and the type of the cast must match.
  auto* extension = static_cast<ITixmlNode*>(params->GetInterface("ITixmlNode"));
  if (!extension) Raise(errBadPointer, "The profile has no XML extension");

  for (ITixmlNode* child = extension->FirstChild(); child; child = child->NextSibling()) {
    // With several lists of the same name, the first one is used.
    if (OrEmpty(child->GetName()) == name) return *child;
  }
  return Require(extension->InsertChild(nullptr, name));
}

ITixmlNode& CMultiProfile::StreamElement(uint32_t index) {
  ITixmlNode* element = ChildAt(List(kStreamList), index);
  // The range check for reading, writing and removing streams: with two streams, 0 and 1 pass and
  // 2 raises.
  if (!element) Raise(errBadParam, kBadStreamIndex);
  return *element;
}

IMultiProfile* CreateMultiProfile() {
  // Cleared first, so that an error found afterwards belongs to this call.
  ClearError();
  return Boundary(nullptr, [] { return new CMultiProfile; });
}

}  // namespace Quenta
