#include "faults.h"

#include <cerrno>
#include <utility>

thread_local bool Testing::failNextRealloc = false;
thread_local bool Testing::failNextClose = false;

extern "C" {

void* __real_realloc(void* block, size_t size);
int __real_close(int file);

void* __wrap_realloc(void* block, size_t size) {
  return std::exchange(Testing::failNextRealloc, false) ? nullptr : __real_realloc(block, size);
}

// As on a network drive that finds itself full only when the last data is sent.
int __wrap_close(int file) {
  const int result = __real_close(file);
  if (!std::exchange(Testing::failNextClose, false)) return result;
  errno = ENOSPC;
  return -1;
}
}
