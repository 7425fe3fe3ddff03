/*
 * Loads a profile from XML text, serves its elements through the Quenta parameter interfaces, and
 * checks its words against constant tables. The pugixml document holds the values; the parameter
 * objects keep only node handles into it, so what one call writes a later call reads back. The
 * constructor loads the document, adds elements that a multi-stream profile lacks, and only then
 * takes the handles. Checking is a separate step that the constructor does not run: CheckSettings
 * descends from the document node and throws at the first word or value that the tables refuse. A
 * copy gets its own document and its own handles.
 */
#include "host/profile.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>

#include "host/xml_node.h"

namespace Host {
namespace {

using Quenta::StreamMode;

// GetAttributeText gives null for an absent attribute; here that becomes "", so the text getters
// of VideoParam and AudioParam never return null. Other text points into the document and is not
// the caller's to free.
const char* TextOf(XmlNode& node, const char* name) {
  const char* text = node.GetAttributeText(name);
  return text != nullptr ? text : "";
}

// The handle is null when the profile has no such element. Reads through it then give 0 or "", and
// writes are lost, which is why Profile hands this object out only while the element exists.
class VideoParam final : public Quenta::IVideoParam {
 public:
  explicit VideoParam(pugi::xml_node element) : node_(element) {}

  void KAVRIN_CALL SetCodec(const char* name) override { node_.SetAttributeText("codec", name); }
  const char* KAVRIN_CALL GetCodec() override { return TextOf(node_, "codec"); }
  void KAVRIN_CALL SetFourCC(const char* code) override { node_.SetAttributeText("fourcc", code); }
  const char* KAVRIN_CALL GetFourCC() override { return TextOf(node_, "fourcc"); }
  int32_t KAVRIN_CALL GetBitrateTolerance() override { return node_.GetAttributeInt("bitrateTolerance"); }
  void KAVRIN_CALL SetWidth(int32_t width) override { node_.SetAttributeInt("width", width); }
  int32_t KAVRIN_CALL GetWidth() override { return node_.GetAttributeInt("width"); }
  void KAVRIN_CALL SetHeight(int32_t height) override { node_.SetAttributeInt("height", height); }
  int32_t KAVRIN_CALL GetHeight() override { return node_.GetAttributeInt("height"); }
  void KAVRIN_CALL SetFrameRate(double rate) override { node_.SetAttributeDouble("frameRate", rate); }
  double KAVRIN_CALL GetFrameRate() override { return node_.GetAttributeDouble("frameRate"); }
  void KAVRIN_CALL SetBitrate(int32_t code) override { node_.SetAttributeInt("bitrate", code); }
  int32_t KAVRIN_CALL GetBitrate() override { return node_.GetAttributeInt("bitrate"); }
  void KAVRIN_CALL SetAspect(const char* aspect) override { node_.SetAttributeText("aspect", aspect); }
  const char* KAVRIN_CALL GetAspect() override { return TextOf(node_, "aspect"); }

 private:
  XmlNode node_;
};

class AudioParam final : public Quenta::IAudioParam {
 public:
  explicit AudioParam(pugi::xml_node element) : node_(element) {}

  void KAVRIN_CALL SetCodec(const char* name) override { node_.SetAttributeText("codec", name); }
  const char* KAVRIN_CALL GetCodec() override { return TextOf(node_, "codec"); }
  void KAVRIN_CALL SetBitrate(int32_t bitsPerSecond) override { node_.SetAttributeInt("bitrate", bitsPerSecond); }
  int32_t KAVRIN_CALL GetBitrate() override { return node_.GetAttributeInt("bitrate"); }
  void KAVRIN_CALL SetSampleRate(int32_t hertz) override { node_.SetAttributeInt("sampleRate", hertz); }
  int32_t KAVRIN_CALL GetSampleRate() override { return node_.GetAttributeInt("sampleRate"); }
  void KAVRIN_CALL SetChannels(int32_t channels) override { node_.SetAttributeInt("channels", channels); }
  int32_t KAVRIN_CALL GetChannels() override { return node_.GetAttributeInt("channels"); }

 private:
  XmlNode node_;
};

class ExtParams final : public Quenta::IExtParams {
 public:
  explicit ExtParams(pugi::xml_node element) : node_(element) {}

  void* KAVRIN_CALL GetInterface(const char* name) override {
    // Converted to the interface type before it becomes a void*, because the caller casts the
    // void* straight back to ITixmlNode*.
    Quenta::ITixmlNode* node = &node_;
    // The null test comes first, since a string_view cannot be built from a null pointer.
    return name != nullptr && std::string_view(name) == "ITixmlNode" ? node : nullptr;
  }
  // Unlike the getters that go through TextOf, this keeps null for an absent key, so a caller can
  // tell it from an empty one.
  const char* KAVRIN_CALL GetString(const char* key) override { return node_.GetAttributeText(key); }
  int32_t KAVRIN_CALL GetInt(const char* key) override {
    // -1 stands for a key that is absent or empty, which keeps it apart from a stored 0: gop="50"
    // gives 50, gop="0" gives 0, gop="" gives -1.
    return *TextOf(node_, key) == '\0' ? -1 : node_.GetAttributeInt(key);
  }

 private:
  XmlNode node_;
};

// What the <Profile> element itself says.
class Heading final : public Quenta::IFormatParam, public Quenta::IProfileInfo {
 public:
  explicit Heading(pugi::xml_node root) : root_(root) {}

  const char* KAVRIN_CALL GetName() override { return root_.attribute("name").value(); }
  const char* KAVRIN_CALL GetFormatName() override { return root_.attribute("format").value(); }
  // Worked out from the tree at each call. With neither element the result is -1, which callers
  // must expect besides the named modes. A multi-stream profile gives VideoAndAudio, because the
  // constructor has added whichever element was absent.
  StreamMode KAVRIN_CALL GetStreamMode() override {
    constexpr auto kNoStreams = static_cast<StreamMode>(-1);
    const bool audio = !root_.child("Audio").empty();
    if (root_.child("Video").empty()) return audio ? StreamMode::Audio : kNoStreams;
    return audio ? StreamMode::VideoAndAudio : StreamMode::Video;
  }

 private:
  pugi::xml_node root_;
};

// The result is a view into `text` and lives no longer than it does. For " 25 " the first kept
// index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  // Text of blanks alone ends here; substr would throw if it were given npos as its start.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Digits alone, of a value no greater than `limit`.
bool IsMagnitude(std::string_view digits, int base, uint32_t limit) {
  uint32_t value = 0;
  const char* end = digits.data() + digits.size();
  // For an unsigned value from_chars takes neither a sign nor a "0x" prefix, so callers strip
  // those first, and a second sign as in "--5" is refused.
  const auto [last, error] = std::from_chars(digits.data(), end, value, base);
  // Each test catches its own case: "12a" stops before `end`, and a number too big for 32 bits
  // reaches `end` but sets `error` and leaves `value` at 0, which would otherwise pass the limit.
  return !digits.empty() && last == end && error == std::errc() && value <= limit;
}

// Every form that pugixml reads as an integer, but whole and in range: decimal, or hexadecimal after "0x", with a sign.
bool IsWholeNumber(const char* value) {
  std::string_view text = Trimmed(value);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  const bool hexadecimal = text.starts_with("0x") || text.starts_with("0X");
  if (hexadecimal) text.remove_prefix(2);
  // The negative range reaches one further: "-2147483648" passes, as its magnitude equals
  // 2147483647 + 1, while "2147483648" is refused.
  const uint32_t limit = static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0);
  return IsMagnitude(text, hexadecimal ? 16 : 10, limit);
}

// As strtod reads it, whole: "25", "29.97", "2.5e1". A rate that no picture can keep, such as 0 or "inf", is the
// module's to refuse.
bool IsNumber(const char* value) {
  char* end = nullptr;
  std::strtod(value, &end);
  // `end` stays at `value` when nothing could be read. Otherwise only blanks may follow the
  // number: "29.97 " passes, and "25 fps" fails on the "fps" that is left.
  return end != value && Trimmed(end).empty();
}

// "16:9", or the ratio as a number.
bool IsAspect(const char* value) {
  const std::string_view ratio(value);
  const size_t colon = ratio.find(':');
  if (colon == std::string_view::npos) return IsNumber(value);
  constexpr uint32_t kLimit = std::numeric_limits<int32_t>::max();
  // The split is at the first colon, so "16:9:1" leaves "9:1" as its second half and is refused.
  // Blanks around either half are allowed, signs are not.
  return IsMagnitude(Trimmed(ratio.substr(0, colon)), 10, kLimit) &&
         IsMagnitude(Trimmed(ratio.substr(colon + 1)), 10, kLimit);
}

// A kind of value. `name` ends the sentence that CheckAttributes throws, as in: width is "wide",
// not a whole number of 32 bits. `takes` is given text that is neither null nor empty.
struct Form {
  const char* name;
  bool (*takes)(const char* value);
};

constexpr Form kText{"a text", [](const char*) { return true; }};
constexpr Form kWholeNumber{"a whole number of 32 bits", IsWholeNumber};
constexpr Form kNumber{"a number", IsNumber};
constexpr Form kAspect{"an aspect such as 16:9 or 1.85", IsAspect};

// Names are compared exactly, case included. `form` must not be null, as CheckAttributes follows
// it without a test.
struct Setting {
  std::string_view name;
  const Form* form;
};

// Declared ahead because Child and Element refer to each other: a Child points to an Element,
// which holds a span of Child.
struct Element;

// Which of the elements of one name under one parent are read.
enum class Reading { First, FirstInMultiStream, Each };

struct Child {
  std::string_view name;
  const Element* element;
  Reading reading;
};

// The words of an element: the attributes that it takes, and the elements that it holds.
struct Element {
  // The spans own nothing; they view the constant arrays below, which live as long as the program.
  // An empty span means that every attribute, or every child element, is refused.
  std::span<const Setting> settings;
  std::span<const Child> children;
};

// What the classes above and the module read, element by element. Nobody reads any other word.
constexpr Setting kProfileSettings[] = {{"name", &kText}, {"format", &kText}};
// These names must agree with the attributes that VideoParam reads. A getter for a new attribute
// needs an entry here too, or CheckSettings refuses the profiles that use it. The same holds for
// AudioParam and the next table.
constexpr Setting kVideoSettings[] = {{"codec", &kText},
                                      {"fourcc", &kText},
                                      {"width", &kWholeNumber},
                                      {"height", &kWholeNumber},
                                      {"frameRate", &kNumber},
                                      {"bitrate", &kWholeNumber},
                                      {"bitrateTolerance", &kWholeNumber},
                                      {"aspect", &kAspect}};
constexpr Setting kAudioSettings[] = {
    {"codec", &kText}, {"bitrate", &kWholeNumber}, {"sampleRate", &kWholeNumber}, {"channels", &kWholeNumber}};
// The extension keys: the stream mode and copying, then the video keys, then the audio keys.
constexpr Setting kExtSettings[] = {{"MultiStream", &kWholeNumber},
                                    {"remux", &kWholeNumber},
                                    {"gop", &kWholeNumber},
                                    {"qmin", &kWholeNumber},
                                    {"qmax", &kWholeNumber},
                                    {"pix_fmt", &kText},
                                    {"video_encoding_profile", &kWholeNumber},
                                    {"video_encoding_level", &kWholeNumber},
                                    {"rc_max_rate", &kWholeNumber},
                                    {"rc_buffer_size", &kWholeNumber},
                                    {"reference_frames", &kWholeNumber},
                                    {"bframes", &kWholeNumber},
                                    {"vfw_state", &kText},
                                    {"interlaced", &kWholeNumber},
                                    {"audio_encoding_profile", &kWholeNumber},
                                    {"audio_encoding_level", &kWholeNumber}};
// Most names here are capitalised, unlike those of <Video>, and the match is exact: "Width" is
// taken on <VideoParam> and "width" is refused.
constexpr Setting kVideoParamSettings[] = {
    {"Remux", &kWholeNumber}, {"Language", &kText},      {"VideoCodecName", &kText},
    {"Width", &kWholeNumber}, {"Height", &kWholeNumber}, {"VideoBitrate", &kWholeNumber},
    {"FrameRate", &kNumber},  {"Aspect", &kAspect},      {"FourCC", &kText}};
constexpr Setting kAudioParamSettings[] = {{"Remux", &kWholeNumber},        {"Language", &kText},
                                           {"AudioCodecName", &kText},      {"Channel", &kWholeNumber},
                                           {"AudioBitrate", &kWholeNumber}, {"Samplerate", &kWholeNumber}};
constexpr Setting kSubtitleParamSettings[] = {
    {"Remux", &kWholeNumber}, {"Language", &kText}, {"SubtitleCodecName", &kText}};
constexpr Setting kChapterParamSettings[] = {
    {"start", &kWholeNumber}, {"end", &kWholeNumber}, {"name", &kText}, {"language", &kText}};

// Elements with no child table: any element inside one of them is refused.
constexpr Element kVideo{kVideoSettings};
constexpr Element kAudio{kAudioSettings};
constexpr Element kVideoParam{kVideoParamSettings};
constexpr Element kAudioParam{kAudioParamSettings};
constexpr Element kSubtitleParam{kSubtitleParamSettings};
constexpr Element kChapterParam{kChapterParamSettings};

// Each element in a list is a stream or a chapter.
constexpr Child kStreams[] = {{"VideoParam", &kVideoParam, Reading::Each},
                              {"AudioParam", &kAudioParam, Reading::Each},
                              {"SubtitleParam", &kSubtitleParam, Reading::Each}};
// The empty first span leaves the list without attributes of its own, so one found there is
// reported with "it has none".
constexpr Element kStreamParams{{}, kStreams};
constexpr Child kChapters[] = {{"ChapterParam", &kChapterParam, Reading::Each}};
constexpr Element kChapterParams{{}, kChapters};

constexpr Child kLists[] = {{"StreamParams", &kStreamParams, Reading::FirstInMultiStream},
                            {"ChapterParams", &kChapterParams, Reading::FirstInMultiStream}};
constexpr Element kExt{kExtSettings, kLists};
constexpr Child kSections[] = {
    {"Video", &kVideo, Reading::First}, {"Audio", &kAudio, Reading::First}, {"Ext", &kExt, Reading::First}};
constexpr Element kProfile{kProfileSettings, kSections};
constexpr Child kRoots[] = {{"Profile", &kProfile, Reading::First}};
// Stands for the document node above <Profile>, so that a second <Profile>, or an element of
// another name beside it, is found by the same walk.
constexpr Element kDocument{{}, kRoots};

std::string Tagged(std::string_view name) {
  std::string tag(1, '<');
  tag.append(name) += '>';
  return tag;
}

// "a, b and c", or "none"
template <typename Word>
std::string Listed(std::span<const Word> words, std::string (*show)(std::string_view)) {
  if (words.empty()) return "none";
  std::string list;
  for (const Word& word : words) {
    // The last word is told by its address, not its text. Three words give "<Video>, <Audio> and
    // <Ext>"; a single one gets no separator.
    if (!list.empty()) list += &word == &words.back() ? " and " : ", ";
    list += show(word.name);
  }
  return list;
}

// Does nothing to the name; it gives Listed a function of the same signature as Tagged for words
// shown without brackets.
std::string Plain(std::string_view name) { return std::string(name); }

// Throws at the first attribute that is unknown, repeated or of the wrong kind, tested in that
// order. `where` opens the message and must end with a space, as in "the profile's <Audio> ".
void CheckAttributes(pugi::xml_node element, std::span<const Setting> settings, const std::string& where) {
  for (const pugi::xml_attribute attribute : element.attributes()) {
    const auto setting = std::ranges::find(settings, std::string_view(attribute.name()), &Setting::name);
    if (setting == settings.end()) {
      throw BadProfile(where + "has no attribute " + attribute.name() + "; it has " + Listed(settings, Plain));
    }
    // Lookup by name finds the first attribute of that name, and the comparison is of handles, not
    // values. So a repeated attribute is refused even when both values are equal.
    if (element.attribute(attribute.name()) != attribute) {
      throw BadProfile(where + "has a second " + attribute.name() + "; only the first is read");
    }
    // An empty value is one that the input supplies.
    if (*attribute.value() != '\0' && !setting->form->takes(attribute.value())) {
      throw BadProfile(where + attribute.name() + " is \"" + attribute.value() + "\", not " + setting->form->name);
    }
  }
}

// Checks an element's attributes, then each child element and what it holds, depth first. The
// recursion goes no deeper than the tables, since an element they do not list throws before it is
// entered. `multiStream` is passed down unchanged, because it is a property of the whole profile.
void CheckElement(pugi::xml_node element, const Element& words, bool multiStream) {
  // The document node has no name to show, so its messages speak of the profile itself.
  const std::string where =
      element.type() == pugi::node_document ? "the profile " : "the profile's " + Tagged(element.name()) + " ";
  CheckAttributes(element, words.settings, where);
  for (const pugi::xml_node node : element.children()) {
    if (node.type() != pugi::node_element) continue;  // text and remarks are no words
    const auto child = std::ranges::find(words.children, std::string_view(node.name()), &Child::name);
    if (child == words.children.end()) {
      throw BadProfile(where + "has no element " + Tagged(node.name()) + "; it has " + Listed(words.children, Tagged));
    }
    if (child->reading == Reading::FirstInMultiStream && !multiStream) {
      throw BadProfile(where + "has " + Tagged(node.name()) + ", which is read only with MultiStream=\"1\"");
    }
    // The same comparison of handles as for attributes. Streams and chapters are exempt, as their
    // lists may hold many elements of one name.
    if (child->reading != Reading::Each && element.child(node.name()) != node) {
      throw BadProfile(where + "has a second " + Tagged(node.name()) + "; only the first is read");
    }
    CheckElement(node, *child->element, multiStream);
  }
}

}  // namespace

struct Profile::Params {
  // Takes handles to the children as they are at this moment. An element that is absent leaves a
  // null handle, and one added later would not be picked up.
  explicit Params(pugi::xml_node root)
      : heading(root), video(root.child("Video")), audio(root.child("Audio")), ext(root.child("Ext")) {}

  Heading heading;
  VideoParam video;
  AudioParam audio;
  ExtParams ext;
};

Profile::Profile(std::string_view xml) {
  // load_buffer parses a copy of the bytes, so `xml` need not outlive the call or end in a null
  // character.
  const pugi::xml_parse_result parsed = document_.load_buffer(xml.data(), xml.size());
  if (parsed.status != pugi::status_ok) {
    throw std::runtime_error("The profile is not XML: " + std::string(parsed.description()) + " at byte " +
                             std::to_string(parsed.offset));
  }
  if (Root().empty()) throw std::runtime_error("The profile has no <Profile> element");

  // The added elements are empty: their numbers read as 0 and their texts as "", and CheckSettings
  // finds nothing in them to refuse.
  for (const char* name : {"Video", "Audio"}) {
    if (IsMultiStream() && Root().child(name).empty()) Root().append_child(name);
  }
  // Must follow the loop above, or the objects for the added elements would hold null handles.
  params_ = std::make_unique<Params>(Root());
}

Profile::Profile(const Profile& other) : IProfile(other) {
  // An xml_document cannot be copied by its constructor; reset makes a deep copy of the other
  // tree, including any elements that were added to it.
  document_.reset(other.document_);
  // Built anew instead of copied, because the other profile's handles point into its own document.
  params_ = std::make_unique<Params>(Root());
}

// Defined here, where Params is complete; unique_ptr could not destroy it from the header.
Profile::~Profile() = default;

// Without <Ext> or the attribute, pugixml passes null handles along and as_int gives 0, so the
// answer is false. Only the value 1 counts: "2" is false as well.
bool Profile::IsMultiStream() const { return Root().child("Ext").attribute("MultiStream").as_int() == 1; }

// Starts at the document, not at Root(), so that the elements beside <Profile> are checked too.
void Profile::CheckSettings() const { CheckElement(document_, kDocument, IsMultiStream()); }

// Valid only for an object made with new, as Clone does. A profile held on the stack or by a smart
// pointer must not be released this way.
void Profile::Release() { delete this; }

// The caller owns the result and ends it with Release; later changes to either profile do not
// reach the other.
Quenta::IProfile* Profile::Clone() { return new Profile(*this); }

// Presence is tested in the tree at each call, since the object in params_ exists even without the
// element. The pointer belongs to the profile and dies with it.
Quenta::IAudioParam* Profile::GetAudioParam() { return Root().child("Audio").empty() ? nullptr : &params_->audio; }

Quenta::IVideoParam* Profile::GetVideoParam() { return Root().child("Video").empty() ? nullptr : &params_->video; }

Quenta::IExtParams* Profile::GetExtParams() { return Root().child("Ext").empty() ? nullptr : &params_->ext; }

// The same Heading serves this and GetProfileInfo through two base classes. The two pointers may
// differ in address, so one must not be reinterpreted as the other.
Quenta::IFormatParam* Profile::GetFormatParam() { return &params_->heading; }

Quenta::IProfileInfo* Profile::GetProfileInfo() { return &params_->heading; }

}  // namespace Host
