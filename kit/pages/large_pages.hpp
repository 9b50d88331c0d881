#pragma once
// A buffer of megabytes filled once costs more in page faults than in the
// work done on it: where the system offers large pages, the whole 2 MiB
// blocks of such a buffer can be backed by them, one fault per 2 MiB
// instead of per 4 KiB. Only advice: where it is not taken, or the system
// has no such pages, the memory is backed as before. Ask it only for memory
// that will be filled: a large page is zeroed and counted whole.

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace pages {

// Asks for large pages for the whole 2 MiB blocks within [at, at + bytes).
inline void adviseLarge([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t first = (start + large - 1) & ~(large - 1);
  const std::uintptr_t last = (start + bytes) & ~(large - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace pages
