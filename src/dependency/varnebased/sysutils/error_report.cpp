#include "varnebased/sysutils/error_report.h"

#include "os/path.h"
#include "varnebased/exception.h"
#include "varnebased/sysutils/strings.h"

namespace VarneBased {

std::string get_error_report() {
  const IVarneException& record = *GetVarneException();
  if (record.GetCode() == 0) return {};
  int32_t line = 0;
  const char* file = record.GetFile(&line);
  return "[!!! Exception Code: " + int_to_str(record.GetCode()) + "\nMsg: " + record.GetMessage() + "\nFile: " + file +
         "\nLine: " + int_to_str(line) + " !!!]";
}

std::string format_error_record(const IVarneException* record, const char* format) {
  const CBaseException error(Require(record));
  int32_t line = 0;
  // Not extract_file_name: for an empty name it would overwrite the thread's record, which may be the one to report.
  const std::string name(Os::NamePart(error.GetFile(&line)));
  return format_string(&Require(format), name.c_str(), line, error.GetMessage());
}

}  // namespace VarneBased
