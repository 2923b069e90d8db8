#pragma once
// How much memory the machine gives Karto, and refusing work up front that
// would need more: a picture too large for its road is turned away with its
// size and the memory it needs, before an allocation fails half-way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace karto {

// The least of the machine's physical memory, the process's address space
// limit and its control group's memory limit, in bytes.
uint64_t MachineMemoryBytes();

// A sentence refusing work ("trace", "adjust") on a width x height picture
// that needs bytesPerPixel bytes a pixel when more than available; empty
// when it fits.
std::string MemoryRefusal(int width, int height, double bytesPerPixel, const std::string& work, uint64_t available);

// The memory a pixel takes along each road, peak for peak: the picture,
// its copies and, for tracing, the engine's maps.
constexpr double kAdjustBytesPerPixel = 12;
constexpr double kTraceBytesPerPixel = 24;

// Memory for a large buffer, released with FreeLarge (given the same size
// and kind); null when there is none. Blocks of 1 MB and more start on a
// 2 MB boundary and are offered to the kernel for 2 MB pages: a page fault
// then backs 2 MB instead of 4 KB. Every fault costs a trap and, on
// virtual machines, a call to the host (13 microseconds a 4 KB page on the
// machine Karto is measured on, where a 2 MB page is backed in 140), and
// reads across a plane's rows miss the address cache less.
void* AllocateLarge(size_t bytes);
// The same, with every byte zero. Blocks of 1 MB and more are mappings of
// their own, zero from the system: they cost no pass of clearing beyond
// the kernel's, and pages the user never writes are never backed.
void* AllocateLargeZeroed(size_t bytes);
void FreeLarge(void* data, size_t bytes, bool zeroed);

// Asks the kernel to back the pages of [data, data + bytes) now, for
// writing, without writing a byte: another thread may be writing into
// them meanwhile. Spares that thread the page faults (clearing fresh
// pages) on its way. Does nothing where the kernel cannot.
void PopulateForWriting(void* data, size_t bytes);

// For a process that does one large job and ends (the command line):
// memory freed between the stages of a road is kept for the next stage
// instead of handed back to the system, and blocks below 8 MB are taken
// from that kept memory rather than each mapped afresh. Every page the
// system hands out costs a page fault and a clearing, which on virtual
// machines can cost several microseconds a page; the stroke follower's
// road took about a tenth less time this way. Blocks of 8 MB and more
// still come from and go back to the system. The heap (one for all
// threads) grows in one large step, offered for 2 MB pages like the large
// blocks: the many smaller blocks of a road cost a fault a 2 MB page, not
// one every 4 KB. Call before any thread starts.
void KeepFreedMemoryForReuse();

// Whole-picture work planes (a byte or a number per pixel) in such memory.
// Elements are not zeroed when the plane is made, as its users write every
// one before reading; give a value to have them set. A TZeroPlane starts
// all zero, for users that write only some elements (the ink of a
// picture) and read the rest as zero.
template <class T, bool Zeroed = false>
struct TPlaneAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = TPlaneAllocator<U, Zeroed>;
  };
  TPlaneAllocator() = default;
  template <class U>
  TPlaneAllocator(const TPlaneAllocator<U, Zeroed>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (void* p = Zeroed ? AllocateLargeZeroed(n * sizeof(T)) : AllocateLarge(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t n) { FreeLarge(p, n * sizeof(T), Zeroed); }
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const TPlaneAllocator<U, Zeroed>&) const { return true; }
  template <class U>
  bool operator!=(const TPlaneAllocator<U, Zeroed>&) const { return false; }
};
template <class T>
using TPlane = std::vector<T, TPlaneAllocator<T>>;
template <class T>
using TZeroPlane = std::vector<T, TPlaneAllocator<T, true>>;

}  // namespace karto
