#include "host/command/output_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "host/command/failure.h"

namespace Host {
namespace {

// Each is one of the exporter's writes, which gathers up to 256 KiB.
constexpr size_t kTasksAhead = 16;

// What opening the file would meet: its folder must take a new file, or the file itself a write.
void CheckCanOpen(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const bool exists = access(file.c_str(), F_OK) == 0;
  if ((exists ? access(file.c_str(), W_OK) : access(folder.c_str(), W_OK | X_OK)) == 0) return;
  const int error = errno;
  throw Failure(error == ENOENT ? errNotFound : errIO, "Can't create " + file.string() + ": " + std::strerror(error));
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& file) : path_(file), tasks_(kTasksAhead) {
  CheckCanOpen(file);
  thread_ = std::thread([this] { WriteAll(); });
}

OutputFile::~OutputFile() {
  if (thread_.joinable()) Drain();
}

void OutputFile::Finish() {
  Drain();
  if (const std::string trouble = Trouble(); !trouble.empty()) throw Failure(errIO, trouble);
}

std::string OutputFile::Trouble() {
  const std::lock_guard lock(mutex_);
  if (readerLost_) return "The reader of " + path_.string() + " has gone away, so the output is not complete";
  return failure_;
}

bool OutputFile::HasLostItsReader() {
  const std::lock_guard lock(mutex_);
  return readerLost_;
}

void OutputFile::Drain() {
  tasks_.Push({Task::Kind::End, 0, {}});
  thread_.join();
  if (file_ != nullptr && std::fclose(std::exchange(file_, nullptr)) != 0) Fail("Can't write " + path_.string());
}

int64_t OutputFile::GetPosition() {
  const std::lock_guard lock(mutex_);
  return position_;
}

int64_t OutputFile::SetPosition(int64_t position) { return Seek(position, VarneBased::SeekOrigin::Begin); }

int64_t OutputFile::GetSize() {
  const std::lock_guard lock(mutex_);
  return size_;
}

bool OutputFile::SetSize(int64_t size) {
  if (size < 0 || !IsSound()) return false;
  {
    const std::lock_guard lock(mutex_);
    size_ = size;
    position_ = std::min(position_, size);
  }
  tasks_.Push({Task::Kind::Resize, size, {}});
  return true;
}

int32_t OutputFile::Read(void* /*buffer*/, uint32_t /*count*/) {
  GetVarneException()->Set(errNotSupported, "The output is written only", __LINE__, __FILE__);
  return -1;
}

int32_t OutputFile::Write(const void* buffer, uint32_t count) {
  if (!IsSound()) return -1;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int64_t offset = 0;
  {
    const std::lock_guard lock(mutex_);
    offset = position_;
    position_ += count;
    size_ = std::max(size_, position_);
  }
  tasks_.Push({Task::Kind::Write, offset, {bytes, bytes + count}});
  return static_cast<int32_t>(count);
}

int64_t OutputFile::Seek(int64_t offset, VarneBased::SeekOrigin origin) {
  if (!IsSound()) return -1;
  const std::lock_guard lock(mutex_);
  const int64_t base = origin == VarneBased::SeekOrigin::Current ? position_
                       : origin == VarneBased::SeekOrigin::End   ? size_
                                                                 : 0;
  if (base + offset < 0) return -1;
  return position_ = base + offset;
}

int64_t OutputFile::CopyFrom(IVarneStream* /*source*/, int64_t /*count*/) {
  GetVarneException()->Set(errNotSupported, "The output takes writes only", __LINE__, __FILE__);
  return -1;
}

bool OutputFile::HasFailed() {
  const std::lock_guard lock(mutex_);
  return !failure_.empty();
}

bool OutputFile::IsSound() {
  const std::lock_guard lock(mutex_);
  if (failure_.empty()) return true;
  GetVarneException()->Set(errIO, failure_.c_str(), __LINE__, __FILE__);
  return false;
}

void OutputFile::WriteAll() {
  while (std::optional<Task> task = tasks_.Pop()) {
    if (task->kind == Task::Kind::End) return;
    // After a failure the rest is only taken, so that nobody waits.
    if (!HasFailed()) Do(*task);
  }
}

void OutputFile::Do(const Task& task) {
  if (!IsOpen()) return;
  if (task.kind == Task::Kind::Resize) {
    if (ftruncate(fileno(file_), static_cast<off_t>(task.offset)) != 0) Fail("Can't write " + path_.string());
    reached_ = -1;  // the file's position is not known any more
    return;
  }
  const bool placed = task.offset == reached_ || std::fseek(file_, static_cast<long>(task.offset), SEEK_SET) == 0;
  if (!placed || std::fwrite(task.bytes.data(), 1, task.bytes.size(), file_) != task.bytes.size()) {
    return Fail("Can't write " + path_.string());
  }
  reached_ = task.offset + static_cast<int64_t>(task.bytes.size());
}

bool OutputFile::IsOpen() {
  if (file_ != nullptr) return true;
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) {
    Fail("Can't create " + path_.string());
    return false;
  }
  // The exporter's writes are large already.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

void OutputFile::Fail(const std::string& what) {
  const int error = errno;
  const std::lock_guard lock(mutex_);
  if (!failure_.empty()) return;
  failure_ = what + ": " + std::strerror(error);
  readerLost_ = error == EPIPE;
}

}  // namespace Host
