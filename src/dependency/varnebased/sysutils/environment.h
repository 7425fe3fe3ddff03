// The process's environment. Change it only while no other thread uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace VarneBased {

// Boundaries. Setting and deleting clear the error record when they succeed; a failed read leaves `value` as it was.
bool set_environment_variable(std::string_view name, std::string_view value);
bool get_environment_variable(std::string_view name, std::string& value);
bool delete_environment_variable(std::string_view name);

// HOMEDRIVE and HOMEPATH, or else userProfile, or else the system's own variable for it.
std::string get_home_directory();

// Appends to the search path for programs, unless an entry is spelled exactly so.
void add_search_path(std::string_view directory);
// The same for the executable's folder, unless its text occurs anywhere in the search path.
bool add_app_directory_to_path();

// What NUMBER_OF_PROCESSORS says, and 1 without it.
int32_t get_processor_count();

}  // namespace VarneBased
