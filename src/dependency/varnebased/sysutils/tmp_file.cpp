#include "varnebased/sysutils/tmp_file.h"

#include <array>

#include "os/file.h"
#include "os/folder.h"
#include "os/random.h"
#include "varnebased/exception.h"
#include "varnebased/sysutils/encoding.h"
#include "varnebased/sysutils/paths.h"

namespace VarneBased {

CTmpFile::CTmpFile(std::string_view suffix, const char* baseName) : CTmpFile(Directory{}, suffix) {
  if (baseName) name_ = extract_file_path(name_) + baseName + extract_file_ext(name_);
}

// No file is made to try the name out: that would show it to anybody who watches the folder.
CTmpFile::CTmpFile(Directory directory, std::string_view suffix) {
  std::string path = directory.path.empty() ? Os::TemporaryFolder() : std::string(directory.path);
  std::array<uint8_t, 16> secret{};
  if (!Os::CanCreateFilesIn(path) || !Os::FillRandom(secret)) Raise(errUnexpected, "Unexpected error");
  name_ = expand_path(combine_path(path, hex_encode(secret.data(), secret.size(), "") + ".TMP", false)).append(suffix);
}

CTmpFile::~CTmpFile() {
  if (deleteOnDestroy_) Os::Delete(name_);
}

}  // namespace VarneBased
