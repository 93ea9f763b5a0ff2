// Counts the heap bytes currently allocated through operator new, for the
// leak line at the end of a run.
#ifndef ZENDRA_UTIL_HEAP_COUNTER_H_
#define ZENDRA_UTIL_HEAP_COUNTER_H_

#include <cstdint>

namespace zendra {

int64_t HeapBytesInUse();
// Stores the bytes in use now.
inline void MarkHeapUse(int64_t& mark) { mark = HeapBytesInUse(); }
// Replaces the stored number by the bytes in use now minus it.
inline void HeapUseSince(int64_t& mark) { mark = HeapBytesInUse() - mark; }

}  // namespace zendra

#endif  // ZENDRA_UTIL_HEAP_COUNTER_H_
