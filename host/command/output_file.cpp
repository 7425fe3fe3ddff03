/*
 * Puts the exporter's writes into a file or an inherited descriptor by way of a queue that one
 * writing thread empties. The exporter's calls look for an earlier failure, move a position and
 * size kept in memory, and queue a copy of the bytes. The thread opens and claims the destination
 * at its first task, and seeks only where a task does not follow on from the last. The mutex
 * guards what both threads share, while the descriptor and its state belong to the writing thread
 * until it is joined. Finish, or else the destructor, queues the end, joins the thread and closes.
 */
#include "host/command/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/command/failure.h"
#include "host/command/stop_signals.h"

namespace Host {
namespace {

// Each is one of the exporter's writes, which gathers up to 256 KiB.
constexpr size_t kTasksAhead = 16;

// What opening the file would meet: its folder must take a new file, or the file itself a write.
void CheckCanOpen(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const bool exists = access(file.c_str(), F_OK) == 0;
  // Making a new entry in a folder takes both write and search permission, while a file that
  // exists needs only to be writable itself.
  if ((exists ? access(file.c_str(), W_OK) : access(folder.c_str(), W_OK | X_OK)) == 0) return;
  const int error = errno;
  throw Failure(error == ENOENT ? errNotFound : errIO, "Can't create " + file.string() + ": " + std::strerror(error));
}

}  // namespace

std::optional<int> DescriptorNamedBy(const std::filesystem::path& file) {
  const std::string name = file.lexically_normal().string();
  if (name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!name.starts_with(folder)) continue;
    const std::string_view digits = std::string_view(name).substr(folder.size());
    int number = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole rest of the name must be a number: "/dev/fd/3" gives 3, while "/dev/fd/3x" stops
    // at the x and "/dev/fd/" has no digits, so both give nothing.
    if (error == std::errc() && end == digits.data() + digits.size() && number >= 0) return number;
  }
  return std::nullopt;
}

bool IsOpenDescriptor(int descriptor) { return fcntl(descriptor, F_GETFD) >= 0; }

void RefuseAsItStands(const Destination& destination) {
  const std::optional<FileIdentity> now =
      destination.inherited ? FileIdentity::Of(*destination.inherited) : FileIdentity::Named(destination.file);
  // A destination that has no identity yet, such as a file still to be made, gives the guard
  // nothing to refuse and passes.
  if (const std::string refusal = now ? destination.guard(*now) : ""; !refusal.empty()) throw BadUsage(refusal);
}

OutputFile::OutputFile(Destination destination) : destination_(std::move(destination)), tasks_(kTasksAhead) {
  // Both checks come before the thread starts, so a throw from either leaves no running thread
  // behind.
  RefuseAsItStands(destination_);
  if (!destination_.inherited) CheckCanOpen(destination_.file);
  thread_ = std::thread([this] { WriteAll(); });
}

OutputFile::~OutputFile() {
  if (thread_.joinable()) Drain();
}

void OutputFile::Finish() {
  Drain();
  if (const std::string trouble = Trouble(); !trouble.empty()) {
    // The order picks the cause to report: a stop first, then the reason the file was left alone
    // with its own exception type, and only then a plain failure to write.
    StopIfAsked();
    ThrowWhyLeftAlone();
    throw Failure(errIO, trouble);
  }
}

std::string OutputFile::Trouble() {
  const std::lock_guard lock(mutex_);
  if (readerLost_) {
    return "The reader of " + destination_.file.string() + " has gone away, so the output is not complete";
  }
  return failure_;
}

bool OutputFile::HasLostItsReader() {
  const std::lock_guard lock(mutex_);
  return readerLost_;
}

void OutputFile::ThrowWhyLeftAlone() {
  std::exception_ptr why;
  {
    const std::lock_guard lock(mutex_);
    why = leftAlone_;
  }
  if (why) std::rethrow_exception(why);
}

void OutputFile::Drain() {
  // The end goes in behind all that is queued, so the thread returns only after taking every
  // earlier task. Close uses the thread's own fields without a lock, and so must wait for the
  // join.
  tasks_.Push({Task::Kind::End, 0, {}});
  thread_.join();
  Close();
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
  if (size < 0 || !IsSound() || !MayBegin()) return false;
  {
    const std::lock_guard lock(mutex_);
    size_ = size;
    // A position past the new end is pulled back to it: with the position at 300, a size of 100
    // leaves it at 100.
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
  if (!IsSound() || !MayBegin()) return -1;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int64_t offset = 0;
  {
    const std::lock_guard lock(mutex_);
    // The offset is fixed here and travels with the bytes, so a later Seek by the exporter cannot
    // move a write that is still queued.
    offset = position_;
    position_ += count;
    size_ = std::max(size_, position_);
  }
  tasks_.Push({Task::Kind::Write, offset, {bytes, bytes + count}});
  return static_cast<int32_t>(count);
}

// Moves only the position in memory. The file itself is moved when a later write arrives whose
// offset differs from where the thread stands.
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

// For the writing thread, which needs the answer alone; IsSound also fills in the error record for
// the exporter's calls.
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

bool OutputFile::MayBegin() {
  if (std::exchange(begun_, true)) return true;
  // A stop makes the encoders give what they hold, and that may be the first write.
  try {
    StopIfAsked();
    if (destination_.throwKnownFailure) destination_.throwKnownFailure();
    return true;
  } catch (const std::exception& failure) {
    LeaveAlone(std::current_exception(), failure.what());
    return IsSound();
  }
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
    if (!PlaceAt(task.offset)) return;
    if (ftruncate(descriptor_, static_cast<off_t>(start_ + task.offset)) != 0) {
      Fail("Can't write " + destination_.file.string());
    }
    return;
  }
  // Writes that follow one another need no seek, which is what lets a pipe take them. Going back,
  // say to offset 0 after 5000 bytes, goes through PlaceAt and fails there if the output cannot
  // seek.
  if (task.offset != reached_ && !PlaceAt(task.offset)) return;
  if (WriteOut(task.bytes)) reached_ = task.offset + static_cast<int64_t>(task.bytes.size());
}

bool OutputFile::IsOpen() {
  if (descriptor_ >= 0) return true;
  if (destination_.inherited) {
    descriptor_ = *destination_.inherited;
    return Claim();
  }
  {
    // A FIFO keeps it here until something reads it. Nothing is cut yet: that waits for the checks.
    const WakeOnStop wake;
    opened_ = Descriptor(open(destination_.file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  }
  if (!opened_) {
    Fail("Can't create " + destination_.file.string());
    return false;
  }
  descriptor_ = opened_.Get();
  return Claim();
}

// What the guard refuses is left as it was, and so is a file that another export has locked.
bool OutputFile::Claim() {
  const std::string name = destination_.file.string();
  struct stat status = {};
  if (fstat(descriptor_, &status) != 0) {
    Fail("Can't write " + name);
    return false;
  }
  // The guard is asked again, now about the file actually opened, since the name may have come to
  // mean another file after the constructor's check.
  if (std::string refusal = destination_.guard({status.st_dev, status.st_ino}); !refusal.empty()) {
    LeaveAlone(std::make_exception_ptr(BadUsage(refusal)), refusal);
    return false;
  }
  const bool regular = S_ISREG(status.st_mode);
  // The lock must be held before the file is cut, or this would empty a file that another export
  // is writing. It is tried without waiting, so a held lock becomes a failure at once.
  if (regular && flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      Fail("Can't write " + name, "another program is writing it");
    } else {
      Fail("Can't lock " + name);
    }
    return false;
  }
  locked_ = regular;
  // Only what holds something is cut: ext4 writes out at its close a file that was cut to nothing, which would cost a
  // copy a tenth of its time.
  if (regular && !destination_.inherited && status.st_size > 0 && ftruncate(descriptor_, 0) != 0) {
    Fail("Can't write " + name);
    return false;
  }
  // A pipe, a terminal or a socket has no position, and a file opened to append writes only at its end.
  const off_t start = lseek(descriptor_, 0, SEEK_CUR);
  const int flags = fcntl(descriptor_, F_GETFL);
  // An output that cannot seek counts from 0 and can only be written in sequence, so a change of
  // size fails on it too.
  canSeek_ = start >= 0 && flags >= 0 && (flags & O_APPEND) == 0;
  start_ = canSeek_ ? start : 0;
  reached_ = 0;
  return true;
}

// The reason is stored before the failure, so a thread that sees the failure also finds the
// reason. The lock is let go in between because Fail takes the same mutex, which is not recursive.
void OutputFile::LeaveAlone(std::exception_ptr why, const std::string& what) {
  {
    const std::lock_guard lock(mutex_);
    if (!leftAlone_) leftAlone_ = std::move(why);
  }
  Fail(what, "");
}

bool OutputFile::PlaceAt(int64_t offset) {
  if (!canSeek_) {
    Fail("Can't write " + destination_.file.string(),
         "the output cannot seek, and this format goes back to what it has written");
    return false;
  }
  // Offsets count from where the descriptor stood: with a start of 100, offset 20 is byte 120 of
  // the file.
  if (lseek(descriptor_, static_cast<off_t>(start_ + offset), SEEK_SET) < 0) {
    Fail("Can't write " + destination_.file.string());
    return false;
  }
  reached_ = offset;
  return true;
}

bool OutputFile::WriteOut(std::span<const uint8_t> bytes) {
  // A pipe whose reader has stopped reading keeps it here.
  const WakeOnStop wake;
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor_, bytes.data(), bytes.size());
    if (written > 0) {
      // A write may take only part: if 600 of 1000 bytes went out, the next turn offers the other
      // 400.
      bytes = bytes.subspan(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR && !IsStopAsked()) continue;
    Fail("Can't write " + destination_.file.string());
    return false;
  }
  return true;
}

// An inherited descriptor is left at the end of the output and not at the last write, which may
// have gone back to an earlier place: a start of 100 and a size of 5000 leave it at 5100.
void OutputFile::Close() {
  if (descriptor_ < 0) return;
  // The next writer to a descriptor of the shell's goes on after the film.
  if (destination_.inherited && canSeek_) lseek(descriptor_, static_cast<off_t>(start_ + GetSize()), SEEK_SET);
  // The lock belongs to the open file, which the shell may still hold through its own descriptor,
  // so it has to be given back explicitly. For a file opened here, closing does that.
  if (destination_.inherited && locked_) flock(descriptor_, LOCK_UN);
  descriptor_ = -1;
  // Some file systems report a failed write only at the close, so its result counts as well.
  if (opened_ && close(opened_.Release()) != 0) Fail("Can't write " + destination_.file.string());
}

void OutputFile::Fail(const std::string& what) {
  // Read before anything else, as later calls may change errno.
  const int error = errno;
  Fail(what, error == EINTR && IsStopAsked() ? WhyStopped() : std::strerror(error), error == EPIPE);
}

void OutputFile::Fail(const std::string& what, const std::string& why, bool readerLost) {
  const std::lock_guard lock(mutex_);
  // Later failures are often consequences of the first, so they do not replace it or its mark of a
  // lost reader.
  if (!failure_.empty()) return;
  failure_ = why.empty() ? what : what + ": " + why;
  readerLost_ = readerLost;
}

}  // namespace Host
