#include "host/command/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "host/command/failure.h"

namespace Host {
namespace {

// Each is one of the exporter's writes, which gathers up to 256 KiB.
constexpr size_t kTasksAhead = 16;

std::string SystemError() { return std::strerror(errno); }

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& file)
    : path_(file), file_(std::fopen(file.c_str(), "wb")), tasks_(kTasksAhead) {
  if (file_ == nullptr) {
    const int32_t code = errno == ENOENT ? errNotFound : errIO;
    const std::string why = SystemError();
    throw Failure(code, "Can't create " + file.string() + ": " + why);
  }
  // The exporter's writes are large already.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  thread_ = std::thread([this] { WriteAll(); });
}

OutputFile::~OutputFile() {
  if (thread_.joinable()) Drain();
}

void OutputFile::Finish() {
  Drain();
  const std::lock_guard lock(mutex_);
  if (!failure_.empty()) throw Failure(errIO, failure_);
}

void OutputFile::Drain() {
  tasks_.Push({Task::Kind::End, 0, {}});
  thread_.join();
  if (std::fclose(std::exchange(file_, nullptr)) != 0) FailWriting(SystemError());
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
  if (task.kind == Task::Kind::Resize) {
    std::error_code error;
    std::filesystem::resize_file(path_, static_cast<uintmax_t>(task.offset), error);
    if (error) FailWriting(error.message());
    reached_ = -1;  // the file's position is not known any more
    return;
  }
  const bool placed = task.offset == reached_ || std::fseek(file_, static_cast<long>(task.offset), SEEK_SET) == 0;
  if (!placed || std::fwrite(task.bytes.data(), 1, task.bytes.size(), file_) != task.bytes.size()) {
    return FailWriting(SystemError());
  }
  reached_ = task.offset + static_cast<int64_t>(task.bytes.size());
}

void OutputFile::FailWriting(const std::string& why) {
  const std::lock_guard lock(mutex_);
  if (failure_.empty()) failure_ = "Can't write " + path_.string() + ": " + why;
}

}  // namespace Host
