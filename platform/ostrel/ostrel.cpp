#include <new>

#include "ostrel/error_record.h"

namespace {

class CThreadRecord final : public CErrorRecord {};

// The record lives in the thread's own storage, so asking for it cannot fail. It is made and ended by hand because it
// has to be there for any caller, also for a destructor that runs after the thread's other objects have gone.
alignas(CThreadRecord) thread_local unsigned char storage[sizeof(CThreadRecord)];
thread_local CThreadRecord* record = nullptr;

struct ReleaseAtThreadEnd {
  ~ReleaseAtThreadEnd() { ReleaseVarneException(); }
};

}  // namespace

IVarneException* KAVRIN_CALL GetVarneException() {
  if (!record) {
    thread_local ReleaseAtThreadEnd release;
    record = new (storage) CThreadRecord;
  }
  return record;
}

void KAVRIN_CALL ReleaseVarneException() {
  if (record) record->~CThreadRecord();
  record = nullptr;
}
