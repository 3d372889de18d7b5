#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

// An allocator for the large tables that a count reads at random: blocks of 2 MB and more
// are aligned to 2 MB and offered to the kernel for huge pages. With 4 KB pages nearly
// every read of a table of hundreds of megabytes also misses the TLB. Where the kernel
// does not give huge pages this is a plain allocation.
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
    const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    void* block = std::aligned_alloc(HugePage, rounded);
    if (block == nullptr) throw std::bad_alloc();
    madvise(block, rounded, MADV_HUGEPAGE);  // only advice: without it the block still works
    return static_cast<T*>(block);
  }

  void deallocate(T* block, size_t n) {
    if (n * sizeof(T) < HugePage) {
      std::allocator<T>().deallocate(block, n);
    } else {
      std::free(block);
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
};
