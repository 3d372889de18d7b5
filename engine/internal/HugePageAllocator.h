#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace quorvane::internal {

// An allocator for the large tables that a count reads at random: blocks of 2 MB and more
// are aligned to 2 MB and offered to the kernel for huge pages. With 4 KB pages nearly
// every read of a table of hundreds of megabytes also misses the TLB. Where the kernel
// does not give huge pages this is a plain mapping.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  static constexpr size_t HugePage = size_t{2} << 20;

  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < HugePage) return std::allocator<T>().allocate(n);
    // Mapped, not taken from malloc's heap, so that a block freed by any thread goes back to
    // the system at once: a growing table leaves no garbage behind in a thread's heap. One
    // spare huge page lets the block start on a boundary; the rest is unmapped again.
    const size_t rounded = Rounded(bytes);
    void* mapped =
        mmap(nullptr, rounded + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* const start = static_cast<char*>(mapped);
    auto* const block =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + HugePage - 1) & ~(HugePage - 1));
    if (block != start) munmap(start, static_cast<size_t>(block - start));
    if (block + rounded != start + rounded + HugePage)
      munmap(block + rounded, static_cast<size_t>(start + rounded + HugePage - (block + rounded)));
    madvise(block, rounded, MADV_HUGEPAGE);  // only advice: without it the block still works
    return reinterpret_cast<T*>(block);
  }

  void deallocate(T* block, size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < HugePage) {
      std::allocator<T>().deallocate(block, n);
    } else {
      munmap(block, Rounded(bytes));
    }
  }

  // Elements made without a value are left uninitialised, as `new T` would leave them: a
  // table about to be filled is not written twice.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }

 private:
  static size_t Rounded(size_t bytes) { return (bytes + HugePage - 1) / HugePage * HugePage; }
};

}  // namespace quorvane::internal
