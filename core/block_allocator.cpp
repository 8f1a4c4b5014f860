#include "core/block_allocator.h"

#include <sys/mman.h>

#include <new>

namespace core {

void* AllocateBlock(std::size_t bytes) {
    constexpr std::size_t kHugePage = 2u << 20;
    // Only for really large blocks (a big reply): the kernel may have to make
    // room for huge pages first, which costs more than it saves on smaller ones.
    constexpr std::size_t kHugeBlock = 32u << 20;
    void* block = nullptr;
    if (bytes >= kHugeBlock) {
        const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        block = std::aligned_alloc(kHugePage, rounded);
        if (block) madvise(block, rounded, MADV_HUGEPAGE);  // only advice: failure changes nothing
    } else {
        block = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (!block) ReportAllocationFailure(bytes);
    return block;
}

}  // namespace core

// Every allocation of C++ code in the program, the libraries' included, comes
// here: a block that cannot be had ends the program with the fatal report for
// its size (exit code -1) instead of an exception that no caller is ready for.
// The nothrow forms keep their promise and give null.
void* operator new(std::size_t size) { return core::AllocateBlock(size); }
void* operator new[](std::size_t size) { return core::AllocateBlock(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    const std::size_t a = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + a - 1) / a * a;
    void* block = rounded >= size ? std::aligned_alloc(a, rounded == 0 ? a : rounded) : nullptr;
    if (!block) core::ReportAllocationFailure(size);
    return block;
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
