#include "platform/Memory.h"

#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace karto {

uint64_t MachineMemoryBytes() {
  uint64_t bytes = UINT64_MAX;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0) bytes = uint64_t(pages) * uint64_t(pageSize);
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) bytes = std::min<uint64_t>(bytes, limit.rlim_cur);
  // A container's limit (cgroup v2, then v1); "max" means none.
  for (const char* file : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    std::ifstream in(file);
    unsigned long long value = 0;
    if (in >> value && value > 0) bytes = std::min<uint64_t>(bytes, value);
  }
  return bytes;
}

namespace {

constexpr size_t kHuge = size_t(2) << 20;
// Blocks from this size up start on a 2 MB boundary (see AllocateLarge).
constexpr size_t kLargeBlock = size_t(1) << 20;

size_t WholeHugePages(size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

// A fresh private mapping of WholeHugePages(bytes), starting on a 2 MB
// boundary (a larger mapping with its ends cut off), offered for 2 MB
// pages; all zero. Null when there is none.
void* MapLarge(size_t bytes) {
#if defined(__linux__)
  const size_t size = WholeHugePages(bytes);
  void* raw = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t from = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t at = (from + kHuge - 1) / kHuge * kHuge;
  if (at > from) munmap(raw, at - from);
  munmap(reinterpret_cast<void*>(at + size), from + kHuge - at);  // (the tail is never empty)
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(at), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(at);
#else
  return std::calloc(bytes, 1);
#endif
}

}  // namespace

void* AllocateLarge(size_t bytes) {
  if (bytes < kLargeBlock) return std::malloc(std::max<size_t>(bytes, 1));
  // From the allocator, which hands out again what earlier work freed
  // (already backed: a filter run again and again, as while its parameter
  // is dragged, takes the same memory each time), on a 2 MB boundary and
  // offered for 2 MB pages where fresh.
  const size_t size = WholeHugePages(bytes);
  void* data = std::aligned_alloc(kHuge, size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (data) madvise(data, size, MADV_HUGEPAGE);
#endif
  return data;
}

void* AllocateLargeZeroed(size_t bytes) {
  // A mapping of its own, fresh from the system and so zero already:
  // nothing to clear, and the pages a user never writes are never backed.
  if (bytes < kLargeBlock) return std::calloc(std::max<size_t>(bytes, 1), 1);
  return MapLarge(bytes);
}

void FreeLarge(void* data, size_t bytes, bool zeroed) {
  if (!data) return;
#if defined(__linux__)
  if (zeroed && bytes >= kLargeBlock) {
    munmap(data, WholeHugePages(bytes));
    return;
  }
#endif
  std::free(data);
}

#if defined(__GLIBC__) && defined(__linux__)
namespace {
// What holds the heap's last 4 KB stretch (see OfferHeapForHugePages).
void* gHeapGap = nullptr;

// Grows the heap by a large step at once (address space only: nothing is
// backed until written) and offers the new part for 2 MB pages, so the
// many blocks below the mapping threshold (pixel lists, path points, the
// SVG text) are backed 2 MB at a time too.
void OfferHeapForHugePages() {
  constexpr int kStep = 256 << 20;
  constexpr int kDefaultPad = 128 << 10;
  mallopt(M_TOP_PAD, kStep);
  const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
  // More than the heap's top has free, and below the mapping threshold:
  // the heap grows, by the step.
  char* probe = static_cast<char*>(std::malloc(4 << 20));
  const uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, kDefaultPad);
  const uintptr_t from = (before + kHuge - 1) / kHuge * kHuge;
  // (A heap that did not grow where it was, as under a sanitiser's own
  // allocator, is left alone.)
  if (!probe || after < from + kHuge) {
    std::free(probe);
    return;
  }
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(from), after - from, MADV_HUGEPAGE);
#endif
  // Between the heap's old end and the first 2 MB boundary the pages stay
  // 4 KB: the probe, cut to end at the boundary and kept, holds that
  // stretch, so the next blocks start on the boundary. It is never
  // written.
  if (reinterpret_cast<uintptr_t>(probe) < from) gHeapGap = std::realloc(probe, from - reinterpret_cast<uintptr_t>(probe));
  else std::free(probe);
}
}  // namespace
#endif

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // (Fixed thresholds: glibc's own raise the mapping threshold as large
  // blocks are freed, and hand back the top of the heap past twice that.)
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // One heap for all threads: a worker's blocks come from the heap offered
  // for 2 MB pages, not from an arena of its own in 4 KB pages. Workers
  // allocate seldom; the lock they share costs less than the faults.
  mallopt(M_ARENA_MAX, 1);
#if defined(__linux__)
  OfferHeapForHugePages();
#endif
#endif
}

void PopulateForWriting(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // The kernel takes whole pages from a page's start; the part pages at the
  // ends are left to whoever writes into them first.
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGE_SIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) / page * page;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

std::string MemoryRefusal(int width, int height, double bytesPerPixel, const std::string& work, uint64_t available) {
  const double needed = double(width) * double(height) * bytesPerPixel;
  if (needed <= double(available)) return {};
  auto gigabytes = [](double b) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", b / (1024.0 * 1024.0 * 1024.0));
    return std::string(text);
  };
  return "The picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; to " + work +
         " it needs about " + gigabytes(needed) + " of memory, more than this machine gives Karto (" +
         gigabytes(double(available)) + ").";
}

}  // namespace karto
