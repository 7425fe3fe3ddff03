#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/command/channel.h"
#include "host/command/file_identity.h"
#include "kavrin/stream.h"

namespace Host {

// The descriptor that `file` names, where it has the form of a name for one: /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N.
std::optional<int> DescriptorNamedBy(const std::filesystem::path& file);

// Asked first in main, before the command opens anything, it tells a descriptor that the command was started with.
bool IsOpenDescriptor(int descriptor);

// Why the export must not write over the file, or nothing when it may.
using WriteGuard = std::function<std::string(const FileIdentity&)>;

// Where the export goes: a file by its name, or a descriptor that the command was started with, which is written from
// where it stands and with its flags, never reopened or cut.
struct Destination {
  std::filesystem::path file;
  std::optional<int> inherited;
  WriteGuard guard;
  // Throws the failure that the export is already known to end with beside a stop, if there is one, such as damage
  // that the input has shown. Asked at the first write; may be empty.
  std::function<void()> throwKnownFailure;
};

// Throws BadUsage where the destination, as it stands before anything is opened for it, is a file that its guard
// refuses.
void RefuseAsItStands(const Destination& destination);

// The file that an export goes to, written on a thread of its own: a write returns once its bytes are copied, and the
// system's copy of them into the file runs while the export goes on. A write that fails is reported by every call after
// it and by Finish, so no failure goes unseen.
//
// The file is opened, made or emptied only by the first write or change of size: an export that fails before it leaves
// what was there as it was, and makes no file, and so does one that is known by then to fail. What was opened is then
// checked with the guard, and a file is locked, so that two exports never write one file at once; only then is a named
// file emptied.
//
// The exporter calls it from one thread at a time, under its own lock.
class OutputFile final : public VarneBased::IVarneStream {
 public:
  // Throws what making the file would meet, such as a folder that does not exist, without making it, and throws
  // BadUsage where the file is already one that the guard refuses.
  explicit OutputFile(Destination destination);
  // An export that failed keeps what it wrote, as it would in a file of the exporter's own.
  ~OutputFile();

  // Writes what is still queued and closes the file. Throws what any write met.
  void Finish();
  // The first failure to write, with the system's reason; empty while there is none.
  std::string Trouble();
  // Whether that failure is the reader of a pipe or socket that went away.
  bool HasLostItsReader();
  // Throws why the file was left as it was at the first write, if something other than a failure to write kept it
  // so: the guard's BadUsage, or the failure that the export was known to end with.
  void ThrowWhyLeftAlone();

  int64_t KAVRIN_CALL GetPosition() override;
  int64_t KAVRIN_CALL SetPosition(int64_t position) override;
  int64_t KAVRIN_CALL GetSize() override;
  bool KAVRIN_CALL SetSize(int64_t size) override;
  int32_t KAVRIN_CALL Read(void* buffer, uint32_t count) override;
  int32_t KAVRIN_CALL Write(const void* buffer, uint32_t count) override;
  int64_t KAVRIN_CALL Seek(int64_t offset, VarneBased::SeekOrigin origin) override;
  int64_t KAVRIN_CALL CopyFrom(IVarneStream* source, int64_t count) override;
  bool KAVRIN_CALL IsWriteOnly() override { return true; }
  bool KAVRIN_CALL IsEOF() override { return false; }
  // The host owns it.
  void KAVRIN_CALL Release() override {}

 private:
  struct Task {
    enum class Kind { Write, Resize, End } kind;
    int64_t offset;  // where to write, or the new size
    std::vector<uint8_t> bytes;
  };

  bool HasFailed();
  // False after a failure, which it then puts into the calling thread's error record.
  bool IsSound();
  // At the first write or change of size: false where the export is known by then to fail, which leaves the file as
  // it was, and puts that failure into the calling thread's error record.
  bool MayBegin();
  void Drain();
  void WriteAll();
  void Do(const Task& task);
  // On the writing thread.
  bool IsOpen();
  // Keeps the file as it is, for the reason that `why` throws, and fails with its `what`.
  void LeaveAlone(std::exception_ptr why, const std::string& what);
  bool Claim();
  bool PlaceAt(int64_t offset);
  bool WriteOut(std::span<const uint8_t> bytes);
  void Close();
  // Keeps the first failure, with errno's word on it, or the word of a stop that interrupted the call.
  void Fail(const std::string& what);
  void Fail(const std::string& what, const std::string& why, bool readerLost = false);

  const Destination destination_;
  std::mutex mutex_;
  int64_t position_ = 0;
  int64_t size_ = 0;
  std::string failure_;  // the first
  std::exception_ptr leftAlone_;
  bool readerLost_ = false;
  bool begun_ = false;  // of the exporter's side

  // Of the writing thread.
  Descriptor opened_;    // a file opened by its name
  int descriptor_ = -1;  // the one written to, from the first write on
  int64_t start_ = 0;    // where the file stood in it, which its positions count from
  bool canSeek_ = false;
  bool locked_ = false;
  int64_t reached_ = 0;

  Channel<Task> tasks_;
  std::thread thread_;
};

}  // namespace Host
