#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/command/channel.h"
#include "kavrin/stream.h"

namespace Host {

// The file that an export goes to, written on a thread of its own: a write returns once its bytes are copied, and the
// system's copy of them into the file runs while the export goes on. A write that fails is reported by every call after
// it and by Finish, so no failure goes unseen.
//
// The file is made, or emptied, only by the first write or change of size: an export that fails before it leaves what
// was there as it was, and makes no file.
//
// The exporter calls it from one thread at a time, under its own lock.
class OutputFile final : public VarneBased::IVarneStream {
 public:
  // Throws what making the file would meet, such as a folder that does not exist, without making it.
  explicit OutputFile(const std::filesystem::path& file);
  // An export that failed keeps what it wrote, as it would in a file of the exporter's own.
  ~OutputFile();

  // Writes what is still queued and closes the file. Throws what any write met.
  void Finish();
  // The first failure to write, with the system's reason; empty while there is none.
  std::string Trouble();
  // Whether that failure is the reader of a pipe or socket that went away.
  bool HasLostItsReader();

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
  void Drain();
  void WriteAll();
  void Do(const Task& task);
  // On the writing thread.
  bool IsOpen();
  // Keeps the first failure, with errno's word on it.
  void Fail(const std::string& what);

  const std::filesystem::path path_;
  std::FILE* file_ = nullptr;  // until the first write
  std::mutex mutex_;
  int64_t position_ = 0;
  int64_t size_ = 0;
  std::string failure_;  // the first
  bool readerLost_ = false;
  int64_t reached_ = 0;  // of the writing thread
  Channel<Task> tasks_;
  std::thread thread_;
};

}  // namespace Host
