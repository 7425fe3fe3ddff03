// Taking file names apart and putting them together. Both "\" and "/" separate. Joining writes "\", which every
// function of this library understands; expand_path gives the spelling for anybody else.
#pragma once

#include <string>
#include <string_view>

namespace VarneBased {

// The absolute form. Raises errUnexpected when there is none, as for an empty path.
std::string expand_path(std::string_view path);
// The folder of the absolute form, with its trailing separator. Raises like expand_path.
std::string extract_file_path(std::string_view path);
// The name in the absolute form. A boundary: empty on failure.
std::string extract_file_name(std::string_view path);

// With its dot; empty when the name has none.
std::string extract_file_ext(std::string_view path);
std::string change_file_ext(std::string_view path, std::string_view newExt);

std::string include_trailing_backslash(std::string_view path);
// Appends `name` to `path`, and returns `path`.
std::string& combine_path(std::string& path, std::string_view name, bool trailingSeparator);

}  // namespace VarneBased
