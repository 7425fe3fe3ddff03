#pragma once

#include <string>
#include <string_view>

namespace VarneBased {

// The name of a temporary file, absolute and spelled so that any library can open it. The user creates the file.
// The constructors raise errUnexpected when the folder does not take files.
class CTmpFile {
 public:
  struct Directory {
    std::string_view path;  // empty for the system's temporary folder
  };

  // In the system's temporary folder: 32 random hexadecimal digits, ".TMP" and the suffix.
  // A base name replaces all but the last extension. Such a name is neither unique nor secret.
  explicit CTmpFile(std::string_view suffix, const char* baseName = nullptr);
  CTmpFile(Directory directory, std::string_view suffix);
  CTmpFile(const CTmpFile&) = delete;
  CTmpFile& operator=(const CTmpFile&) = delete;
  // Leaves the error record alone.
  virtual ~CTmpFile();

  const std::string& GetFileName() const { return name_; }
  void SetDeleteOnDestroy(bool deleteOnDestroy) { deleteOnDestroy_ = deleteOnDestroy; }

 private:
  std::string name_;
  bool deleteOnDestroy_ = false;
};

}  // namespace VarneBased
