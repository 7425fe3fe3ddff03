#pragma once

#include <string>
#include <string_view>

#include "kavrinlib2/codec_id.h"

namespace Quenta {

// The codec that a profile means by `spec`, which may carry the prefix "FF::". CodecID::Unknown for any other prefix
// and for a name that is not in the table. `name` receives the name that was looked up.
KavrinLib::CodecID GetCodecIdByName(std::string_view spec, std::string& name);

}  // namespace Quenta
