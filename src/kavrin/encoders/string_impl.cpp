/*
 * Implements the changes to a byte string, each inside a boundary that stops exceptions from
 * reaching the caller.
 */
#include "encoders/string_impl.h"

#include "varnebased/exception.h"

namespace Quenta {
namespace {

// A null pointer is fine with size 0 and raises with any other size.
std::string_view View(const void* data, uint32_t size) {
  if (size == 0) return {};
  return {&Require(static_cast<const char*>(data)), size};
}

}  // namespace

void CStringImpl::SetString(const char* text) {
  Boundary([&] { bytes_ = &Require(text); });
}

void CStringImpl::SetBuffer(const void* data, uint32_t size) {
  Boundary([&] { bytes_ = View(data, size); });
}

void CStringImpl::AppendString(const char* text) {
  Boundary([&] { bytes_ += &Require(text); });
}

void CStringImpl::AppendBuffer(const void* data, uint32_t size) {
  Boundary([&] { bytes_ += View(data, size); });
}

}  // namespace Quenta
