#pragma once

#include <optional>
#include <string_view>

#include "kavrin/profile.h"

namespace Quenta {

// A host's text, where null and empty mean the same.
inline std::string_view TextOf(const char* text) { return text ? text : ""; }

// The three ways in which an extension key can be set.

// To any text but an empty one.
inline std::optional<int32_t> IntIfGiven(IExtParams& ext, const char* key) {
  if (TextOf(ext.GetString(key)).empty()) return std::nullopt;
  return ext.GetInt(key);
}

// Likewise, but -1 still means not set.
inline std::optional<int32_t> IntIfSet(IExtParams& ext, const char* key) {
  const std::optional<int32_t> value = IntIfGiven(ext, key);
  return value == -1 ? std::nullopt : value;
}

// To a number other than 0 and -1.
inline std::optional<int32_t> IntIfNonZero(IExtParams& ext, const char* key) {
  const int32_t value = ext.GetInt(key);
  if (value == 0 || value == -1) return std::nullopt;
  return value;
}

}  // namespace Quenta
