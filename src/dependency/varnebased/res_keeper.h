// Small owners, so that an exception passing through a function gives back what the function held.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "kavrin/stream.h"
#include "varnebased/sysutils/sync.h"

namespace VarneBased {

// Owns one handle. The policy says how a handle is tested (IsNull), given back (Free) and emptied (SetNull).
template <typename Handle, typename Policy>
class CHandleKeeper {
 public:
  CHandleKeeper() { Policy::SetNull(handle_); }
  explicit CHandleKeeper(Handle handle) : handle_(handle) {}
  CHandleKeeper(const CHandleKeeper&) = delete;
  CHandleKeeper& operator=(const CHandleKeeper&) = delete;
  ~CHandleKeeper() { Reset(); }

  Handle Get() const { return handle_; }
  Handle operator->() const { return handle_; }
  explicit operator bool() const { return !Policy::IsNull(handle_); }

  void Reset() {
    if (!Policy::IsNull(handle_)) Policy::Free(Detach());
  }

  void Reset(Handle handle) {
    if (handle == handle_) return;
    Reset();
    handle_ = handle;
  }

  // The caller owns the resource from here on.
  [[nodiscard]] Handle Detach() {
    Handle handle = handle_;
    Policy::SetNull(handle_);
    return handle;
  }

 private:
  Handle handle_;
};

// What the policies for pointers have in common.
struct CPointerPolicy {
  static bool IsNull(const void* pointer) { return pointer == nullptr; }
  static void SetNull(auto*& pointer) { pointer = nullptr; }
};

struct CHeapPolicy : CPointerPolicy {
  static void Free(void* block) { std::free(block); }
};

struct CReleasePolicy : CPointerPolicy {
  static void Free(auto* object) { object->Release(); }
};

// Owns an object that ends with its Release.
template <typename Interface>
using CReleaseKeeper = CHandleKeeper<Interface*, CReleasePolicy>;

using CStreamPolicy = CReleasePolicy;
using CStreamKeeper = CHandleKeeper<IVarneStream*, CStreamPolicy>;

// A heap block with its size. When allocation fails it raises errNoMemory and is left empty.
class CResKeeper : public CHandleKeeper<uint8_t*, CHeapPolicy> {
 public:
  // The contents are undefined.
  void Alloc(uint32_t size);
  // Keeps the contents, as far as they fit.
  void Realloc(uint32_t size);

  uint32_t GetSize() const { return size_; }
  std::span<uint8_t> Bytes() const { return {Get(), Get() ? size_ : 0}; }

 private:
  uint32_t size_ = 0;
};

// A heap block with a chosen alignment. When allocation fails it raises errNoMemory and is left empty.
class CAlignedBuffer {
 public:
  CAlignedBuffer() = default;
  CAlignedBuffer(const CAlignedBuffer&) = delete;
  CAlignedBuffer& operator=(const CAlignedBuffer&) = delete;

  // Rounded down to a power of two; it holds from the next Alloc on.
  void SetAlignment(uint32_t alignment);
  // The contents are undefined.
  void Alloc(uint32_t size);
  void ZeroFill();

  uint32_t GetAlignment() const { return alignment_; }
  uint32_t GetSize() const { return size_; }
  uint8_t* GetData() const { return block_.get(); }
  std::span<uint8_t> Bytes() const { return {GetData(), size_}; }

 private:
  struct Free {
    std::align_val_t alignment;
    void operator()(uint8_t* block) const { ::operator delete(block, alignment); }
  };

  std::unique_ptr<uint8_t, Free> block_;
  uint32_t size_ = 0;
  uint32_t alignment_ = 0;
};

// Holds a critical section for its own lifetime, or nothing for null.
class CCriticalSectionGuard {
 public:
  explicit CCriticalSectionGuard(CriticalSection* section) : section_(section) {
    if (section_) enter_critical_section(section_);
  }
  CCriticalSectionGuard(const CCriticalSectionGuard&) = delete;
  CCriticalSectionGuard& operator=(const CCriticalSectionGuard&) = delete;
  ~CCriticalSectionGuard() {
    if (section_) leave_critical_section(section_);
  }

 private:
  CriticalSection* section_;
};

struct CCriticalSectionPolicy : CPointerPolicy {
  static void Free(CriticalSection* section) { delete_critical_section(section); }
};
using CCriticalSectionKeeper = CHandleKeeper<CriticalSection*, CCriticalSectionPolicy>;

// Negative, 0 or positive, without regard to the case of A to Z.
int compare_no_case(const char* a, const char* b);
int compare_no_case_n(const char* a, const char* b, size_t count);

}  // namespace VarneBased
