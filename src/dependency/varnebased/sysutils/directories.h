// Looking into folders, and making them.
#pragma once

#include <string>
#include <string_view>

namespace VarneBased {

// Boundaries that clear the error record first. To file_exists a folder counts too, and wildcards are honoured.
bool file_exists(const char* fileName);
bool directory_exists(const char* path);

// Creates the folder and its missing parents. Raises errUnexpected when it is not there afterwards.
void create_directory(const char* path);

// The absolute form of `fileName`, with "_0", "_1" and so on before the extension while that name is taken.
std::string make_unique_file_name(std::string_view fileName);

struct CFindHandle;

// A search that stands on its first entry, to be ended with find_close. Raises errNotFound when nothing matches.
// A pattern with "*" or "?" ignores case; one without names a file exactly. "." and ".." never match.
[[nodiscard]] CFindHandle* find_first(const char* folder, const char* pattern);
// A boundary: false with errNoMoreFiles after the last entry.
bool find_next(CFindHandle* search);
bool find_is_directory(const CFindHandle* search);
// With its folder.
std::string find_get_file_name(const CFindHandle* search);
// Null is allowed.
void find_close(CFindHandle* search);

}  // namespace VarneBased
