#include "os/environment.h"

#include <cstdlib>

#include "os/posix.h"

namespace Os {

Result<std::string> GetVariable(std::string_view name) {
  const char* value = HasZero(name) ? nullptr : std::getenv(std::string(name).c_str());
  if (!value) return Error::VariableNotFound;
  return std::string(value);
}

Error SetVariable(std::string_view name, std::string_view value) {
  if (HasZero(name) || HasZero(value)) return Error::InvalidParameter;
  return setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0 ? Error::None : LastError();
}

Error DeleteVariable(std::string_view name) {
  if (HasZero(name)) return Error::InvalidParameter;
  return unsetenv(std::string(name).c_str()) == 0 ? Error::None : LastError();
}

}  // namespace Os
