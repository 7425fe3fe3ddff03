#pragma once

#include <string>

#include "choices.h"

namespace Fuzz {

// The XML of a profile that works, but for the occasional value that is out of place or absurd.
std::string ChooseProfile(Choices& choose);

}  // namespace Fuzz
