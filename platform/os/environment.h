// The process's environment variables. Names are case-sensitive. Changing one is safe only while no other thread uses
// the environment.
#pragma once

#include <string>
#include <string_view>

#include "os/error.h"

namespace Os {

inline constexpr std::string_view kHomeVariable = "HOME";
inline constexpr std::string_view kSearchPathVariable = "PATH";
inline constexpr std::string_view kSearchPathSeparator = ":";

Result<std::string> GetVariable(std::string_view name);
[[nodiscard]] Error SetVariable(std::string_view name, std::string_view value);
// Succeeds also when there was no such variable.
[[nodiscard]] Error DeleteVariable(std::string_view name);

}  // namespace Os
