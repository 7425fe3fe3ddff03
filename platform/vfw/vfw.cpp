/*
 * Finds compressors by loading the files of the vfw/ folder one after another and asking each for
 * its details. Nothing is remembered between calls: ICInfo and ICOpen both list the folder afresh
 * and open a short-lived query instance, which closes and unloads itself. ICOpen then opens the
 * matching file again in the wanted mode and hands that instance to the caller. Messages go
 * through ICSendMessage, which passes the instance's id to the entry point of its module.
 */
#include "vfw/vfw.h"

#include <string>
#include <vector>

#include "os/folder.h"
#include "os/module.h"
#include "os/path.h"

namespace Vfw {

struct Instance {
  explicit Instance(const std::string& file)
      : module(Os::LoadModuleFile(file)), entry(reinterpret_cast<DriverEntry*>(Os::FindSymbol(module, "DriverProc"))) {}
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  ~Instance() {
    // The id is 0 if the driver refused to open, and then there is nothing to close. The message
    // must go out before the module with its code is unloaded.
    if (id != 0) ICSendMessage(this, DRV_CLOSE);
    Os::UnloadModule(module);
  }

  // Has to be declared before `entry`, whose initializer reads it.
  const Os::ModuleHandle module;
  DriverEntry* const entry;
  intptr_t id = 0;
};

namespace {

std::vector<std::string> CompressorFiles() {
  const Os::Result<std::string> executable = Os::ExecutablePath();
  if (!executable) return {};

  const std::string folder = std::string(Os::FolderPart(executable.value)) + "vfw/";
  std::vector<std::string> files;
  for (const Os::FolderEntry& entry : Os::ListFolder(folder).value) {
    if (!entry.isFolder) files.push_back(folder + entry.name);
  }
  return files;
}

UniqueHIC OpenFile(const std::string& file, uint32_t type, uint32_t handler, uint32_t mode) {
  auto instance = std::make_unique<Instance>(file);
  if (!instance->entry) return nullptr;

  ICOPEN request{.dwSize = sizeof(ICOPEN), .fccType = type, .fccHandler = handler, .dwFlags = mode};
  instance->id = ICSendMessage(instance.get(), DRV_OPEN, 0, Argument(&request));
  return UniqueHIC(instance->id != 0 ? instance.release() : nullptr);
}

bool IsSameCode(uint32_t a, uint32_t b) {
  // The parameter keeps only the low byte of the shifted code. 'd' (0x64) becomes 'D' (0x44).
  const auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  for (int shift = 0; shift < 32; shift += 8) {
    if (upper(a >> shift) != upper(b >> shift)) return false;
  }
  return true;
}

}  // namespace

bool ICInfo(uint32_t type, uint32_t index, ICINFO& info) {
  const std::vector<std::string> files = CompressorFiles();
  if (index >= files.size()) return false;

  const UniqueHIC query = OpenFile(files[index], type, 0, ICMODE_QUERY);
  info = query ? ICGetInfo(query.get()) : ICINFO{};
  return true;
}

HIC ICOpen(uint32_t type, uint32_t handler, uint32_t mode) {
  // ICInfo gives the code 0 to a file that is no compressor, so 0 must not match one.
  if (handler == 0) return nullptr;
  for (const std::string& file : CompressorFiles()) {
    const UniqueHIC query = OpenFile(file, type, 0, ICMODE_QUERY);
    if (!query || !IsSameCode(ICGetInfo(query.get()).fccHandler, handler)) continue;
    // A file that refuses this mode does not end the search.
    if (UniqueHIC compressor = OpenFile(file, type, handler, mode)) return compressor.release();
  }
  return nullptr;
}

void ICClose(HIC compressor) { delete compressor; }

intptr_t ICSendMessage(HIC compressor, Message message, intptr_t first, intptr_t second) {
  return compressor->entry(compressor->id, nullptr, message, first, second);
}

ICINFO ICGetInfo(HIC compressor) {
  ICINFO info{};
  ICSendMessage(compressor, ICM_GETINFO, Argument(&info), sizeof(info));
  return info;
}

intptr_t ICCompress(HIC compressor, ICCOMPRESS& request) {
  return ICSendMessage(compressor, ICM_COMPRESS, Argument(&request), sizeof(request));
}

bool HasDialog(HIC compressor, Message dialog) {
  return ICSendMessage(compressor, dialog, kDialogQuery, 1) == ICERR_OK;
}

}  // namespace Vfw
