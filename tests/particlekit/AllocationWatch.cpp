/*
 * Tracks the largest single allocation through AddressSanitizer's malloc hook, which is compiled
 * in only when the build has that sanitizer. The hook writes into two shared atomics: a watch's
 * constructor clears the maximum and switches watching on, and its destructor switches it off, so
 * only one watch may live at a time.
 */
#include "AllocationWatch.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define KIT_WATCH_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_WATCH_ALLOCATIONS 1
#endif
#endif

#ifdef KIT_WATCH_ALLOCATIONS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

namespace KitTest {
namespace {

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

[[maybe_unused]] void OnMalloc(const volatile void*, size_t size)
{
    if (!g_watching.load(std::memory_order_relaxed))
        return;
    size_t seen = g_largest.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads seen, so the loop retries until this size is stored
    // or a larger one is already there.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

[[maybe_unused]] void OnFree(const volatile void*) {}

}  // namespace

bool AllocationWatch::Available()
{
#ifdef KIT_WATCH_ALLOCATIONS
    // The hooks cannot be removed: they are installed once and switched.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    // True when the install call returned nonzero; the static makes the install run once per
    // process.
    return installed;
#else
    return false;
#endif
}

AllocationWatch::AllocationWatch()
{
    g_largest = 0;
    // Without the sanitizer watching stays off and Largest stays 0.
    g_watching = Available();
}

AllocationWatch::~AllocationWatch() { g_watching = false; }

size_t AllocationWatch::Largest() const { return g_largest.load(); }

}  // namespace KitTest
