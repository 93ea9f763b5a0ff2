// Replaces the global allocation functions with ones that keep a count of
// the bytes in use. Each block carries its size in a header in front of it.
#include "util/heap_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace zendra {

namespace {

std::atomic<int64_t> bytes_in_use{0};

// Large enough to keep the payload aligned for every ordinary type.
constexpr size_t kHeader = alignof(std::max_align_t);

void* CountedAlloc(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<size_t*>(block) = size;
  bytes_in_use.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  bytes_in_use.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(block)),
                         std::memory_order_relaxed);
  std::free(block);
}

void* CountedNew(size_t size) {
  for (;;) {
    void* p = CountedAlloc(size == 0 ? 1 : size);
    if (p != nullptr) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

int64_t HeapBytesInUse() { return bytes_in_use.load(std::memory_order_relaxed); }

}  // namespace zendra

void* operator new(size_t size) { return zendra::CountedNew(size); }
void* operator new[](size_t size) { return zendra::CountedNew(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return zendra::CountedAlloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return zendra::CountedAlloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { zendra::CountedFree(p); }
void operator delete[](void* p) noexcept { zendra::CountedFree(p); }
void operator delete(void* p, size_t) noexcept { zendra::CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { zendra::CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { zendra::CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { zendra::CountedFree(p); }
