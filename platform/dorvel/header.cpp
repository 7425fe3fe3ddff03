/*
 * Builds the head of the file and the part of the segment that precedes the clusters. Tracks and
 * chapters are gathered in element trees, which Write puts out with a seek head in front and a
 * filler behind. Rewrite later puts the grown trees over the same bytes and shrinks the filler to
 * match, so the first cluster stays where it was. Both calls need the output to stand at the start
 * of the segment's content.
 */
#include "header.h"

#include <ebml/EbmlHead.h>
#include <ebml/EbmlSubHead.h>
#include <ebml/EbmlVoid.h>
#include <matroska/KaxCues.h>
#include <matroska/KaxSeekHead.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "elements.h"
#include "track.h"

namespace Dorvel {

using namespace libmatroska;

namespace {

constexpr int kDocTypeVersion = 4;      // CueRelativePosition and CueDuration
constexpr int kDocTypeReadVersion = 2;  // SimpleBlock

// For the duration, the seek entry of the cues, and the head of the filler that takes up the rest.
constexpr uint64_t kSpareBytes = 64;

// The entry's position has a fixed width, so the size of the seek head does not depend on what it points at.
KaxSeekPosition& AddSeekEntry(KaxSeekHead& seekHead, const EbmlId& id) {
  std::array<binary, 4> bytes;
  id.Fill(bytes.data());
  auto& entry = AddNewChild<KaxSeek>(seekHead);
  Set<KaxSeekID>(entry, std::span(bytes).first(id.GetLength()));
  auto& position = Set<KaxSeekPosition>(entry, 0);
  position.SetDefaultSize(sizeof(uint64_t));
  return position;
}

// Writes a void element that ends exactly at `end`. With the output at 1000 and an end of 1069,
// the id and the 4-byte size take 5 bytes and 64 zeros follow. The size has a fixed width so that
// the start of the zeros is known before their count. A gap under 5 bytes cannot be filled and
// throws.
void FillUpTo(COutput& output, uint64_t end) {
  constexpr int kSizeLength = 4;
  const uint64_t contentStart = output.getFilePointer() + EBML_ID(EbmlVoid).GetLength() + kSizeLength;
  if (contentStart > end) throw std::length_error("the header has outgrown its room");
  const std::vector<uint8_t> zeros(end - contentStart);
  output.WriteElementHead(EBML_ID(EbmlVoid), zeros.size(), kSizeLength);
  output.write(zeros.data(), zeros.size());
}

}  // namespace

void WriteEbmlHead(COutput& output, bool webm) {
  EbmlHead head;
  Set<EDocType>(head, webm ? "webm" : "matroska");
  Set<EDocTypeVersion>(head, kDocTypeVersion);
  Set<EDocTypeReadVersion>(head, kDocTypeReadVersion);
  head.Render(output, /*bWithDefault=*/true);
}

CSegmentHeader::CSegmentHeader() {
  Set<KaxTimecodeScale>(info_, kNsPerMs);
  Set<KaxMuxingApp>(info_, "Dorvel");
  Set<KaxWritingApp>(info_, "Kavrin");
  RemoveChildren(tracks_);
}

KaxTrackEntry& CSegmentHeader::AddTrackEntry() { return AddNewChild<KaxTrackEntry>(tracks_); }

void CSegmentHeader::AddChapter(const Quenta::MkvChapterInfo& chapter) {
  // The chapters element comes into being with the first chapter, so a file without any has none.
  // All chapters share one edition.
  if (!chapters_) RemoveChildren(GetChild<KaxEditionEntry>(chapters_.emplace()));

  auto& atom = AddNewChild<KaxChapterAtom>(GetChild<KaxEditionEntry>(*chapters_));
  const int64_t start = std::max<int64_t>(chapter.start, 0);
  Set<KaxChapterUID>(atom, chapter.uid);
  Set<KaxChapterTimeStart>(atom, start);
  // The end is compared with the clamped start: a chapter from -5 to 0 is stored as starting at 0,
  // without an end.
  if (chapter.end > start) Set<KaxChapterTimeEnd>(atom, chapter.end);
  if (chapter.title) {
    auto& display = GetChild<KaxChapterDisplay>(atom);
    Set<KaxChapterString>(display, chapter.title);
    Set<KaxChapterLanguage>(display, LanguageOrUndetermined(chapter.language));
  }
}

void CSegmentHeader::Write(COutput& output) {
  WriteElements(output, std::nullopt);
  // With two tracks the room is 64 + 2 * 24 = 112 bytes, so elements that end at 900 put the first
  // cluster at 1012.
  end_ = output.getFilePointer() + kSpareBytes + tracks_.ListSize() * CTrack::kMaxGrowth;
  FillUpTo(output, end_);
}

void CSegmentHeader::Rewrite(COutput& output, int64_t durationMs, std::optional<uint64_t> cuesPosition) {
  // The duration counts milliseconds. A 32-bit float would be inexact beyond 16,777,216 of them,
  // about 4.7 hours.
  if (durationMs > 0) Set<KaxDuration>(info_, static_cast<double>(durationMs)).SetPrecision(EbmlFloat::FLOAT_64);
  WriteElements(output, cuesPosition);
  FillUpTo(output, end_);
}

void CSegmentHeader::WriteElements(COutput& output, std::optional<uint64_t> cuesPosition) {
  std::vector<EbmlElement*> elements{&info_, &tracks_};
  if (chapters_) elements.push_back(&*chapters_);

  KaxSeekHead seekHead;
  RemoveChildren(seekHead);
  std::vector<KaxSeekPosition*> positions;
  positions.reserve(elements.size());
  for (const EbmlElement* element : elements) positions.push_back(&AddSeekEntry(seekHead, EbmlId(*element)));
  if (cuesPosition) AddSeekEntry(seekHead, EBML_ID(KaxCues)).SetValue(*cuesPosition);

  // The seek head stands at 0 in the segment, so its size is the position of the first element. If
  // it takes 100 bytes and the info 60, the info is at 100 and the tracks are at 160. The elements
  // must be rendered below in this same order.
  uint64_t position = SizeInFile(seekHead);
  for (size_t i = 0; i < elements.size(); ++i) {
    positions[i]->SetValue(position);
    position += SizeInFile(*elements[i]);
  }

  seekHead.Render(output);
  for (EbmlElement* element : elements) element->Render(output);
}

}  // namespace Dorvel
