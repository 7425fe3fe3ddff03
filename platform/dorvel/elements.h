// Filling libmatroska's element trees.
#pragma once

#include <ebml/EbmlBinary.h>
#include <ebml/EbmlMaster.h>
#include <ebml/EbmlUnicodeString.h>

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace Dorvel {

// Every time stamp in a file counts milliseconds.
inline constexpr int64_t kNsPerMs = 1'000'000;

// Gives `parent` its one child of this kind. The child is written even when its value is the format's default.
template <typename Element, typename Value>
Element& Set(libebml::EbmlMaster& parent, const Value& value) {
  auto& child = libebml::GetChild<Element>(parent);
  if constexpr (std::is_base_of_v<libebml::EbmlBinary, Element>) {
    child.CopyBuffer(value.data(), static_cast<uint32_t>(value.size()));
  } else if constexpr (std::is_base_of_v<libebml::EbmlUnicodeString, Element>) {
    child.SetValueUTF8(value);
  } else {
    child.SetValue(value);
  }
  child.ForceNoDefault();
  return child;
}

// libebml gives a new parent one blank child of each mandatory kind, which is in the way where a list is to be built.
inline void RemoveChildren(libebml::EbmlMaster& parent) {
  for (const libebml::EbmlElement* child : parent) delete child;
  parent.RemoveAll();
}

// The bytes that the element will take up, its head included.
inline uint64_t SizeInFile(libebml::EbmlElement& element) {
  element.UpdateSize();
  return element.ElementSize();
}

// A language as Matroska holds it: never blank.
inline const char* LanguageOrUndetermined(const char* language) {
  return language && std::string_view(language).find_first_not_of(' ') != std::string_view::npos ? language : "und";
}

}  // namespace Dorvel
