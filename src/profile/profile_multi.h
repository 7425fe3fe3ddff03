#pragma once

#include <string>

#include "kavrin/multi_profile.h"

namespace Quenta {

// Reads and edits the lists "StreamParams" and "ChapterParams" of a profile's XML extension. Every operation adds its
// list to the extension when it is missing. One made by CreateMultiProfile ends with Release, any other with its scope.
class CMultiProfile final : public IMultiProfile {
 public:
  CMultiProfile() = default;
  CMultiProfile(const CMultiProfile&) = delete;
  CMultiProfile& operator=(const CMultiProfile&) = delete;

  bool KAVRIN_CALL Attach(IProfile* profile) override;
  int32_t KAVRIN_CALL GetStreamCount() override;
  bool KAVRIN_CALL InsertStream(uint32_t index, const ProfileStreamRecord* record) override;
  bool KAVRIN_CALL RemoveStream(uint32_t index) override;
  const ProfileStreamRecord* KAVRIN_CALL GetStream(uint32_t index) override;
  bool KAVRIN_CALL SetStream(uint32_t index, const ProfileStreamRecord* record) override;
  void KAVRIN_CALL Release() override;
  bool KAVRIN_CALL AddChapter(const ProfileChapterRecord* record) override;
  const ProfileChapterRecord* KAVRIN_CALL GetChapter(uint32_t index) override;
  int32_t KAVRIN_CALL GetChapterCount() override;

 private:
  ITixmlNode& List(const char* name);
  ITixmlNode& StreamElement(uint32_t index);

  IProfile* profile_ = nullptr;

  // Each record, and the texts that it points at.
  ProfileStreamRecord stream_{};
  std::string codecName_;
  std::string streamLanguage_;
  std::string aspect_;

  ProfileChapterRecord chapter_{};
  std::string chapterName_;
  std::string chapterLanguage_;
};

// Clears the thread's error record. The caller releases the result; null on failure.
IMultiProfile* CreateMultiProfile();

}  // namespace Quenta
