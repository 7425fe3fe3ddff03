/*
 * Checks how a view of a profile reads and edits the streams and chapters that the profile keeps
 * as XML inside its Ext element. The fixture parses a text into a profile, attaches the view and
 * later prints the XML again, so a test sees both the records handed out and the elements left
 * behind. A profile has to be attached before streams or chapters can be used. Some failures are
 * raised as exceptions, others come back as null, false or -1, and the tests hold each method to
 * its own way.
 */
#include "profile/profile_multi.h"

#include <optional>
#include <sstream>

#include "host/profile.h"
#include "support/errors.h"
#include "varnebased/exception.h"
#include "varnebased/res_keeper.h"

// The call raises the error to its caller.
#define EXPECT_RAISES(call, ...) EXPECT_REFUSED(Boundary(false, [&] { return ((void)(call), true); }), __VA_ARGS__)

namespace Quenta {
namespace {

using testing::HasSubstr;

// A multi-stream view of a profile whose extension has the given content.
struct MultiProfile : testing::Test {
  // The view is given the address of the profile inside the optional, so the profile has to stay
  // in place while a test uses the returned view.
  CMultiProfile& With(const std::string& content) {
    profile.emplace("<Profile><Ext>" + content + "</Ext></Profile>");
    EXPECT_TRUE(multi.Attach(&*profile));
    return multi;
  }

  // Prints the tree of the profile itself, not what the view reports. Raw format adds no white
  // space and single quotes match the literals here, so the result compares directly with the
  // input text.
  std::string Content() const {
    std::ostringstream out;
    for (const pugi::xml_node child : profile->Root().child("Ext")) {
      child.print(out, "", pugi::format_raw | pugi::format_attribute_single_quote);
    }
    return out.str();
  }

  std::optional<Host::Profile> profile;
  // Declared after the profile, so it is destroyed first and the profile outlives it.
  CMultiProfile multi;
};

// The attributes stand in the order in which InsertStream writes them, because a later test
// compares the text of a moved stream with this one.
const std::string kVideo =
    "<VideoParam Remux='0' Language='French' VideoCodecName='mpeg4' Width='640' Height='360' VideoBitrate='900' "
    "FrameRate='12.5' Aspect='16:9' FourCC='XVID'/>";
const std::string kAudio =
    "<AudioParam Remux='1' Language='deu' AudioCodecName='ac3' Channel='6' AudioBitrate='384000' Samplerate='48000'/>";
const std::string kSubtitle = "<SubtitleParam Remux='0' Language='Dutch' SubtitleCodecName='dvdsub'/>";

std::string Streams(const std::string& elements) { return "<StreamParams>" + elements + "</StreamParams>"; }

TEST_F(MultiProfile, ReadsEachKindOfStreamAndNothingOfTheOneBefore) {
  ASSERT_EQ(With("<Other/>" + Streams(kVideo + kAudio + kSubtitle + "<Odd Remux='5' Language='x'/>")).GetStreamCount(),
            4);
  const auto numbersOf = [](const ProfileStreamRecord& r) {
    return std::tuple(r.type, r.remux, r.width, r.height, r.frameRate, r.sampleRate, r.channels, r.bitrate);
  };
  const auto textsOf = [](const ProfileStreamRecord& r) {
    // The code has four bytes and no terminator. Going through c_str() cuts it at the first zero,
    // so an unset code becomes an empty text.
    std::string texts = std::string(r.fourcc, 4).c_str();
    for (const char* text : {r.reservedText, r.codecName, r.language, r.aspect}) {
      texts += std::string(",") + (text ? text : "null");
    }
    return texts;
  };

  EXPECT_EQ(numbersOf(*multi.GetStream(0)), std::tuple(MediaType::Video, false, 640, 360, 12.5, 0, 0, 900));
  EXPECT_EQ(textsOf(*multi.GetStream(0)), "XVID,null,mpeg4,French,16:9");
  // The video stream was read just before. Its 640, 360 and 12.5 must be gone, as must its FourCC
  // and aspect below.
  EXPECT_EQ(numbersOf(*multi.GetStream(1)), std::tuple(MediaType::Audio, true, 0, 0, 0.0, 48000, 6, 384000));
  EXPECT_EQ(textsOf(*multi.GetStream(1)), ",null,ac3,deu,null");
  EXPECT_EQ(numbersOf(*multi.GetStream(2)), std::tuple(MediaType::Subtitle, false, 0, 0, 0.0, 0, 0, 0));
  EXPECT_EQ(textsOf(*multi.GetStream(2)), ",null,dvdsub,Dutch,null");
  // An element of unknown name still counts as a stream and has its Remux read, where 5 means
  // true, but its Language is ignored.
  EXPECT_EQ(numbersOf(*multi.GetStream(3)), std::tuple(MediaType::None, true, 0, 0, 0.0, 0, 0, 0));
  EXPECT_EQ(textsOf(*multi.GetStream(3)), ",null,null,null,null");
}

TEST_F(MultiProfile, WritesWhatItReadsAndItsRecordOutlivesTheElement) {
  With(Streams(kVideo + kAudio + kSubtitle));
  // The record is used after its element has been removed, and the target index counts the streams
  // that remain after the removal.
  const auto move = [&](uint32_t from, uint32_t to) {
    const ProfileStreamRecord* record = multi.GetStream(from);
    return multi.RemoveStream(from) && multi.InsertStream(to, record);
  };
  // From video, audio, subtitle this gives audio, subtitle, video. The next move gives subtitle,
  // audio, video, and the last one, whose index 99 is past the end, appends the audio.
  EXPECT_TRUE(move(0, 2));
  EXPECT_TRUE(move(1, 0));
  EXPECT_TRUE(move(1, 99));
  EXPECT_EQ(Content(), Streams(kSubtitle + kVideo + kAudio));
}

TEST_F(MultiProfile, SetStreamKeepsTheElementAndMakesNoAbsentTexts) {
  With(Streams("<VideoParam Remux='5' FourCC='ab' Own='x'/>"));
  const ProfileStreamRecord* video = multi.GetStream(0);
  EXPECT_THAT(video->fourcc, testing::ElementsAre('a', 'b', 0, 0));
  EXPECT_TRUE(multi.SetStream(0, video));
  // Attributes that exist keep their place and the missing numbers are appended. Language, codec
  // name and aspect are null in the record, so no attributes appear for them.
  const std::string written = "FourCC='ab' Own='x' Width='0' Height='0' VideoBitrate='0' FrameRate='0'";
  EXPECT_EQ(Content(), Streams("<VideoParam Remux='1' " + written + "/>"));

  const ProfileStreamRecord audio{.type = MediaType::Audio, .sampleRate = 8000, .channels = 1, .bitrate = 64};
  // An audio record does not rename the element or clear the video attributes. It sets Remux and
  // appends the audio numbers, and the empty FourCC of the record leaves 'ab' standing.
  EXPECT_TRUE(multi.SetStream(0, &audio));
  EXPECT_EQ(Content(),
            Streams("<VideoParam Remux='0' " + written + " Channel='1' AudioBitrate='64' Samplerate='8000'/>"));
}

TEST_F(MultiProfile, AddsMissingListsOnce) {
  With("");
  // The second pass has to find the lists that the first one made. The two calls are arguments of
  // one constructor, so their order is open, and either order of the lists is accepted below.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(std::pair(multi.GetStreamCount(), multi.GetChapterCount()), std::pair(0, 0));
  EXPECT_THAT(Content(), testing::AnyOf("<StreamParams/><ChapterParams/>", "<ChapterParams/><StreamParams/>"));
}

TEST_F(MultiProfile, AppendsAndReadsChapters) {
  With("");
  // The second chapter leaves name and language null, which must produce no attributes rather than
  // empty ones.
  for (const ProfileChapterRecord& chapter : {ProfileChapterRecord{0, 4000, "Öffnung", "deu"}, {4000, 9000}}) {
    EXPECT_TRUE(multi.AddChapter(&chapter));
  }
  EXPECT_EQ(Content(),
            "<ChapterParams><ChapterParam start='0' end='4000' name='Öffnung' language='deu'/>"
            "<ChapterParam start='4000' end='9000'/></ChapterParams>");
  EXPECT_EQ(multi.GetChapterCount(), 2);

  const ProfileChapterRecord* first = multi.GetChapter(0);
  // Clearing the error first shows that an index past the last chapter is a plain null result and
  // records no error, unlike a bad stream index.
  Testing::ResetError();
  EXPECT_EQ(multi.GetChapter(2), nullptr);
  EXPECT_EQ(Testing::LastError().code, 0);
  EXPECT_STREQ(first->name, "Öffnung");
  EXPECT_STREQ(first->language, "deu");

  const ProfileChapterRecord* second = multi.GetChapter(1);
  EXPECT_EQ(std::tuple(second->start, second->end), std::tuple(4000, 9000));
  EXPECT_EQ(second->name, nullptr);
}

TEST_F(MultiProfile, RefusesBadArgumentsAndChangesNothing) {
  With(Streams(kAudio));
  const ProfileStreamRecord typeless{};
  EXPECT_RAISES(multi.GetStream(1), errBadParam, "Bad stream index");
  EXPECT_RAISES(multi.SetStream(1, &typeless), errBadParam, "Bad stream index");
  EXPECT_RAISES(multi.RemoveStream(1), errBadParam, "Bad stream index");
  // A record without a media type is refused even at a valid index, and below a null record has an
  // error code of its own.
  EXPECT_RAISES(multi.InsertStream(0, &typeless), errBadParam);
  EXPECT_RAISES(multi.InsertStream(0, nullptr), errBadPointer);
  EXPECT_RAISES(multi.SetStream(0, nullptr), errBadPointer);
  EXPECT_REFUSED(multi.AddChapter(nullptr), errBadPointer);
  EXPECT_REFUSED(multi.Attach(nullptr), errBadPointer, "Bad pointer");
  // The one audio element is still there as it was, so the refused calls above did no partial
  // work.
  EXPECT_EQ(Content(), Streams(kAudio));

  int32_t line = 0;
  EXPECT_STREQ(GetVarneException()->GetFile(&line), "profile/profile_multi");
}

TEST_F(MultiProfile, NeedsAProfile) {
  // An old error is planted so that the zero code below proves that creating a view clears it.
  RecordError(errIO, "earlier");
  const VarneBased::CReleaseKeeper<IMultiProfile> made(CreateMultiProfile());
  EXPECT_EQ(Testing::LastError().code, 0);

  const ProfileStreamRecord stream{.type = MediaType::Video};
  const ProfileChapterRecord chapter{};
  EXPECT_RAISES(made->GetStreamCount(), errBadPointer, "Bad pointer");
  EXPECT_RAISES(made->InsertStream(0, &stream), errBadPointer, "Bad pointer");
  EXPECT_RAISES(made->AddChapter(&chapter), errBadPointer, "Bad pointer");
  EXPECT_REFUSED(made->GetChapter(0), errBadPointer, "Bad pointer");
  // The count reports failure as -1, and the comparison turns that into the false that the macro
  // expects of a refused call.
  EXPECT_REFUSED(made->GetChapterCount() != -1, errBadPointer, "Bad pointer");
}

TEST_F(MultiProfile, SaysWhatAProfileLacks) {
  // Offers extension parameters, namely itself, but returns null for every interface asked of it,
  // so the view finds no XML behind them. Release does nothing because the object lives on the
  // stack.
  struct Bare final : IProfile, IExtParams {
    void KAVRIN_CALL Release() override {}
    IProfile* KAVRIN_CALL Clone() override { return nullptr; }
    IAudioParam* KAVRIN_CALL GetAudioParam() override { return nullptr; }
    IVideoParam* KAVRIN_CALL GetVideoParam() override { return nullptr; }
    IExtParams* KAVRIN_CALL GetExtParams() override { return this; }
    IFormatParam* KAVRIN_CALL GetFormatParam() override { return nullptr; }
    IProfileInfo* KAVRIN_CALL GetProfileInfo() override { return nullptr; }
    void* KAVRIN_CALL GetInterface(const char*) override { return nullptr; }
    const char* KAVRIN_CALL GetString(const char*) override { return nullptr; }
    int32_t KAVRIN_CALL GetInt(const char*) override { return -1; }
  } withoutXml;
  multi.Attach(&withoutXml);
  // The missing XML is reported when the streams are first used.
  EXPECT_RAISES(multi.GetStreamCount(), errBadPointer, HasSubstr("no XML extension"));

  // This one is a real XML profile, but it has no Ext element, which gives a different message.
  Host::Profile withoutParams("<Profile/>");
  multi.Attach(&withoutParams);
  EXPECT_REFUSED(multi.GetChapterCount() != -1, errBadPointer, HasSubstr("no extension parameters"));
}

}  // namespace
}  // namespace Quenta
